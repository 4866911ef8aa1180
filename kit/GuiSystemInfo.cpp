/*
 * Wraps an optional inner SystemInfo: each call is forwarded when the inner one exists and gets a
 * fixed answer otherwise. The wait cursor and the clipboard are also carried out through Qt.
 */
#include "kit/GuiSystemInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>

#include "kit/Text.h"

namespace kit {
namespace {
// The shell's wait cursor id; the handle only has to be non-zero and recognisable.
constexpr platform::HANDLE kWaitCursor = 32514;
}  // namespace

GuiSystemInfo::GuiSystemInfo(platform::SystemInfo* inner) : inner_(inner) {}

// Pops any override cursor still pushed by SetCursor, so the application's cursor stack is left
// balanced.
GuiSystemInfo::~GuiSystemInfo() {
    if (waitShown_ && QApplication::instance()) QApplication::restoreOverrideCursor();
}

bool GuiSystemInfo::GetOEMInfo(std::u16string* text) {
    if (inner_) return inner_->GetOEMInfo(text);
    if (text) text->clear();
    return false;
}

platform::WORD GuiSystemInfo::GetUserDefaultUILanguage() {
    return inner_ ? inner_->GetUserDefaultUILanguage() : 0x0409;
}

platform::ScreenMetrics GuiSystemInfo::GetScreenMetrics() {
    return inner_ ? inner_->GetScreenMetrics() : platform::ScreenMetrics{};
}

platform::HANDLE GuiSystemInfo::LoadWaitCursor() {
    return inner_ ? inner_->LoadWaitCursor() : kWaitCursor;
}

// Any non-zero handle counts as the wait cursor. Only changes push or pop Qt's override cursor, so
// this class never adds more than one entry to the stack.
void GuiSystemInfo::SetCursor(platform::HANDLE cursor) {
    if (inner_) inner_->SetCursor(cursor);
    const bool wait = cursor != 0;
    if (wait == waitShown_) return;
    waitShown_ = wait;
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void GuiSystemInfo::ShowCursor(bool show) {
    if (inner_) inner_->ShowCursor(show);
}

void GuiSystemInfo::ReleaseCapture() {
    if (inner_) inner_->ReleaseCapture();
}

void GuiSystemInfo::DestroyCursor(platform::HANDLE cursor) {
    if (inner_) inner_->DestroyCursor(cursor);
}

// Always returns true: the Qt clipboard is written whatever the inner call returns.
bool GuiSystemInfo::SetClipboardText(const std::u16string& text) {
    if (inner_) inner_->SetClipboardText(text);
    QGuiApplication::clipboard()->setText(ToQString(text));
    return true;
}

// Reads only the Qt clipboard, never the inner one.
std::u16string GuiSystemInfo::GetClipboardText() {
    return FromQString(QGuiApplication::clipboard()->text());
}

}  // namespace kit
