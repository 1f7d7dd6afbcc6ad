// The status window in a real run of the sample memo conduit, through the Qt services: what the
// view shows mid-run, saved as a screenshot.
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>

#include "QtTestApp.h"
#include "gui/FormView.h"
#include "registry/cConduitList.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"

namespace brisvel::test {
namespace {

class MemoRunScreenshotTest : public QtTest {
  protected:
    TempDir dir_;
    ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
};

TEST_F(MemoRunScreenshotTest, StatusWindowDuringARun) {
    const auto regsvr =
        RunProgram({BRISVEL_REGSVR, BRISVEL_MEMO_MODULE}, {"BRISVEL_HOME=" + dir_.Path()});
    ASSERT_EQ(regsvr.exitStatus, 0) << regsvr.Describe() << "\n" << regsvr.err;
    TempDir::WriteFile(dir_ / "Brisvel.ini", "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n");
    for (const char* name : {"Calls", "Ideas", "Shopping"})
        TempDir::WriteFile(dir_ / "Memos/notes/" + name + ".txt", std::string("about ") + name);
    gConduitList() = std::make_shared<cConduitList>();
    auto form = std::make_shared<frmStatus>();
    gStatusForm() = form;
    form->Load();

    // The picture is taken while the conduit works on its second note: at the event processing
    // that follows the detail line, when the view has caught up with the form.
    QImage shot;
    QString title, main, author, version, detail;
    int bar = -1;
    bool scheduled = false;
    auto take = [&] {
        QWidget* view = services_->ViewOf(*form);
        if (view == nullptr) return;
        shot = view->grab().toImage();
        title = view->windowTitle();
        main = view->findChild<QLabel*>("Label1")->text();
        detail = view->findChild<QLabel*>("Label2")->text();
        author = view->findChild<QLabel*>("lblAuthor")->text();
        version = view->findChild<QLabel*>("lblVersion")->text();
        bar = view->findChild<QProgressBar*>("ProgressBar1")->value();
    };
    auto id = form->Observe([&] {
        if (scheduled || form->Label2.Caption() != "Ideas.txt") return;
        scheduled = true;
        QTimer::singleShot(0, take);
    });
    std::string error;
    ASSERT_TRUE(form->BeginSync("Memos", 4, error)) << error;
    form->Unobserve(id);
    EXPECT_EQ(form->Caption(), "Memo Pad notes");
    form->SyncFinish();
    gStatusForm().reset();
    Pump();

    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(title, "Memo Pad notes");  // the caption is the window's title
    EXPECT_EQ(main, "Synchronizing notes");
    EXPECT_EQ(detail, "Ideas.txt");
    EXPECT_EQ(author, "Author: Brisvel");
    EXPECT_EQ(version, "Ver. 1.0");
    EXPECT_EQ(bar, 1);  // one note done
    EXPECT_TRUE(shot.save(BRISVEL_SCREENSHOT_DIR "/frmStatus_memo_run.png"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Memos/MemoDB.pdb"));
}

}  // namespace
}  // namespace brisvel::test
