// The QApplication and the installed Qt services that the view tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "gui/QtUiServices.h"

namespace brisvel::test {

class QtTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "gui_views";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);  // lives as long as the test program
        }
    }
    QtTest() : services_(std::make_unique<gui::QtUiServices>()), scoped_(*services_) {}

    // Lets queued events (deferred deletes, repaints) run.
    static void Pump() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<gui::QtUiServices> services_;
    ui::ScopedUiServices scoped_;
};

}  // namespace brisvel::test
