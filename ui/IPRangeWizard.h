#pragma once
// The address range of the shared network: one of eight private /24 ranges, the phone
// taking the first address of it, in every profile. GUI thread only.
#include <string>

class TZLVNSetup;

class TIPRangeWizard {
public:
    explicit TIPRangeWizard(TZLVNSetup& setup) : setup_(setup) {}
    void Run();

    // The choice that `address` stands for ("192.168.3.1" stands for "192.168.3.x"),
    // or 0 when it is none of them.
    static int ChoiceOf(const std::string& address);
    // The phone's address for a choice ("10.0.1.x" -> "10.0.1.1").
    static std::string AddressOf(int choice);

private:
    TZLVNSetup& setup_;
};
