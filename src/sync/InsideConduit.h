// InsideConduit: marks the sync driver's operations that call into a conduit's module, so that a
// conduit that ends the program itself (exit) in one of them makes the run end as failed.
#pragma once

namespace brisvel {

class InsideConduit {
  public:
    InsideConduit();
    ~InsideConduit();
    InsideConduit(const InsideConduit&) = delete;
    InsideConduit& operator=(const InsideConduit&) = delete;
};

}  // namespace brisvel
