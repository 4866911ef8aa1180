#pragma once
// Which cellular connection the program shares (CellConn). In the first-run wizard a phone
// with one connection is answered without a page. GUI thread only.
class TZLVNSetup;

class TCellularWizard {
public:
    TCellularWizard(TZLVNSetup& setup, bool inWizard) : setup_(setup), inWizard_(inWizard) {}
    void Run();

private:
    TZLVNSetup& setup_;
    bool inWizard_;
};
