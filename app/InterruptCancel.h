// Ctrl-C (SIGINT) or SIGTERM during a sync run acts as the status window's Cancel button; a
// second one ends the program at once.
#pragma once

#include <QObject>

class QTimer;

namespace brisvel::app {

class InterruptCancel : public QObject {
  public:
    InterruptCancel();
    ~InterruptCancel() override;
    InterruptCancel(const InterruptCancel&) = delete;
    InterruptCancel& operator=(const InterruptCancel&) = delete;

  private:
    void Poll();
    QTimer* timer_;
};

}  // namespace brisvel::app
