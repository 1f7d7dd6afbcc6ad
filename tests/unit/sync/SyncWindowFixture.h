// A loaded status window installed as gStatusForm, under scripted UI services, for tests of the
// status window and the sync-information object.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/ScriptedUi.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"

namespace brisvel::test {

class SyncWindowTest : public ::testing::Test {
  protected:
    SyncWindowTest() : scoped_(ui_) {
        form_ = std::make_shared<frmStatus>();
        gStatusForm() = form_;
        form_->Load();
    }
    ~SyncWindowTest() override {
        gStatusForm().reset();
        form_.reset();
    }

    oSyncInfo& Info() { return *form_->SyncInfo; }

    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_;
    std::shared_ptr<frmStatus> form_;
};

}  // namespace brisvel::test
