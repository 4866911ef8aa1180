// The session hooks of an interface that the activation steps and the status line fill
// in. Until they do, every step succeeds without acting and a status update reports the
// last status text with the stored figures.
#include "interfaces/Interface.h"

void TZLVNInterface::UpdateStatus(const platform::MIB_IFROW* row) { ReportStatus(StatusText, {}, row); }

bool TZLVNInterface::StartStep1(bool) { return true; }
bool TZLVNInterface::StartStep2(bool) { return true; }
bool TZLVNInterface::StartStep3(bool) { return true; }
bool TZLVNInterface::StartStep4(bool) { return true; }
bool TZLVNInterface::StartStep5(bool) { return true; }
bool TZLVNInterface::StartStep6(bool) { return true; }
bool TZLVNInterface::StartStep7(bool) { return true; }
bool TZLVNInterface::StartStep8(bool) { return true; }
bool TZLVNInterface::StartStep9(bool) { return true; }
bool TZLVNInterface::StartStep10(bool) { return true; }
bool TZLVNInterface::StartStep11(bool) { return true; }
bool TZLVNInterface::StartStep12(bool) { return true; }
bool TZLVNInterface::StartStep13(bool) { return true; }
bool TZLVNInterface::StartStep14(bool) { return true; }
bool TZLVNInterface::StartStep15(bool) { return true; }
bool TZLVNInterface::StopStep1(bool) { return true; }
bool TZLVNInterface::StopStep2(bool) { return true; }
bool TZLVNInterface::StopStep3(bool) { return true; }
bool TZLVNInterface::StopStep4(bool) { return true; }
bool TZLVNInterface::StopStep5(bool) { return true; }
bool TZLVNInterface::StopStep6(bool) { return true; }
bool TZLVNInterface::StopStep7(bool) { return true; }
bool TZLVNInterface::StopStep8(bool) { return true; }
bool TZLVNInterface::StopStep9(bool) { return true; }
