#pragma once
// The join code of the shared Wi-Fi network: its name beside a QR picture of its join
// text, for a phone or laptop to read instead of typing the key. The key is on the picture
// only: nothing here logs or shows it as text. GUI thread only.
#include <memory>
#include <string>

#include "platform/Types.h"

namespace kit {
class Form;
class Label;
class MenuItem;
class Panel;
class QrPicture;
}  // namespace kit

class TJoinCodeForm {
public:
    // `joinText` as WifiJoinText makes it; `networkName` shown beside the picture.
    TJoinCodeForm(const std::string& networkName, const std::string& joinText);
    ~TJoinCodeForm();
    TJoinCodeForm(const TJoinCodeForm&) = delete;
    TJoinCodeForm& operator=(const TJoinCodeForm&) = delete;

    void ShowModal();
    kit::Form& Form() { return *form_; }
    kit::Label* lblJoinName = nullptr;
    kit::QrPicture* qrJoin = nullptr;
    kit::MenuItem* miClose = nullptr;

private:
    void Layout();

    std::unique_ptr<kit::Form> form_;
    kit::Panel* pnlContainer = nullptr;
};

// The code of the running session's Wi-Fi target; a short note instead when the target is
// no Wi-Fi network.
void ShowJoinCode(platform::HWND owner);
