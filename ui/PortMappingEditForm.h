#pragma once
// The window that adds or edits one port mapping: name, local port, protocol,
// destination address and port. Every change filters the field and checks the whole
// mapping; Save is enabled only for a mapping that can be stored, and the line under the
// fields says what is still wrong. GUI thread only.
#include <functional>
#include <memory>

#include "ui/PortMappings.h"

namespace kit {
class ComboBox;
class Edit;
class Form;
class Label;
class MenuItem;
class Panel;
}  // namespace kit

class TPortMappingEditForm {
public:
    TPortMappingEditForm();
    ~TPortMappingEditForm();
    TPortMappingEditForm(const TPortMappingEditForm&) = delete;
    TPortMappingEditForm& operator=(const TPortMappingEditForm&) = delete;

    // Fields for a new mapping: empty name and address, ports "0", TCP.
    void StartNew();
    // Fields of a stored mapping; its name is the key and stays as stored.
    void StartEdit(const TPortMapping& mapping);
    // The mappings already stored: a new mapping may not take one's name, and no mapping
    // may forward a protocol and public port another one forwards.
    void SetStoredMappings(TPortMappings stored);

    // Checks every field, enables Save accordingly and shows the first refusal's text.
    TMappingError ValidateMapping();
    // The translated text of a refusal, naming the mapping in the way where there is one.
    std::u16string ErrorText(TMappingError error) const;
    // The mapping the fields describe; the name is the stored one when editing.
    TPortMapping Mapping() const;
    bool Editing() const { return editing_; }

    // Save refuses a mapping that does not pass (and says why); Cancel closes.
    void PressSave();
    void PressCancel();
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::MenuItem* miSave = nullptr;
    kit::MenuItem* miCancel = nullptr;
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::Label* lblName = nullptr;
    kit::Label* lblLocalPort = nullptr;
    kit::Label* lblProtocol = nullptr;
    kit::Label* lblDestIP = nullptr;
    kit::Label* lblDestPort = nullptr;
    kit::Label* lblError = nullptr;
    kit::Edit* edName = nullptr;
    kit::Edit* edLocalPort = nullptr;
    kit::ComboBox* cbProtocol = nullptr;
    kit::Edit* edRemoteIP = nullptr;
    kit::Edit* edRemotePort = nullptr;
    bool SaveAnswer = false;

    // Answers the next edit window instead of the user, once it is shown; a window the
    // answer leaves open is closed as Cancel. Answers queue up in order.
    static void AnswerNextForTesting(std::function<void(TPortMappingEditForm&)> answer);
    static void ClearAnswersForTesting();

private:
    void FilterEdit(kit::Edit* edit, const char16_t* allowed, size_t longest);

    std::unique_ptr<kit::Form> form_;
    TPortMapping stored_;
    TPortMappings others_;
    // The mapping the last check found in the way.
    std::string conflictWith_;
    bool editing_ = false;
    bool filtering_ = false;
    // The last name change dropped characters a key name cannot take.
    bool nameRefused_ = false;
};
