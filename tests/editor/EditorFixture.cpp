/*
 * Builds the configuration editor for tests. The constructor swaps in the recording question
 * service and a 240 x 320 screen at 96 DPI. Prepare fills the options, profiles and language, and
 * OpenEditor then shows the form. NodeAt and Select walk the option tree by node texts.
 */
#include "EditorFixture.h"

#include "core/Logger.h"
#include "kit/Form.h"
#include "kit/TreeView.h"
#include "settings/Options.h"
#include "ui/Languages.h"

namespace {
const char* const kObjects[] = {"Logger", "ConnMgr",  "Interfaces", "Wifi",  "TCP/IP",
                                "Battery", "KeepAlive", "Feedback",  "Setup", "UI::Basic"};
}

EditorTest::EditorTest() {
    previousQuestions = QuestionService();
    SetQuestionService(&questions);
    SetScreen(240, 320, 96);
}

EditorTest::~EditorTest() {
    // The editor is destroyed while the recording service is still installed; only after that does
    // the earlier question service come back.
    editor.reset();
    SetQuestionService(previousQuestions);
}

void EditorTest::Prepare(const std::string& language) {
    // The language comes first, then the logger and the options store that the catalog rows below
    // are added to.
    ChooseLanguage(language);
    CreateLogger();
    CreateOptions();
    for (const char* object : kObjects)
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(object)) Options()->AddOption(*row);
    // The default profile is ensured before the two named profiles are added next to it.
    Options()->EnsureDefaultProfile();
    for (const char* name : {"Cellular to Wifi", "Cellular to USB"})
        Options()->NewProfile()->SetProfileName(name);
    CreateLanguages();
}

TConfigForm& EditorTest::OpenEditor() {
    editor = std::make_unique<TConfigForm>();
    editor->Form().Show();
    apptest::PumpUntil([&] { return editor->Form().isVisible(); });
    return *editor;
}

kit::TreeView::Node EditorTest::NodeAt(const std::vector<std::u16string>& path) {
    kit::TreeView& tree = *editor->tvOptions;
    // The walk starts at the first top-level node, so an empty path answers that node itself.
    kit::TreeView::Node node = tree.NodeChildren(nullptr).front();
    for (const std::u16string& part : path) {
        kit::TreeView::Node next = nullptr;
        for (kit::TreeView::Node child : tree.NodeChildren(node))
            if (tree.NodeText(child) == part) next = child;
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

TOptionItem* EditorTest::Select(const std::vector<std::u16string>& path) {
    kit::TreeView::Node node = NodeAt(path);
    // A missing node fails the test but does not stop it; the caller gets nullptr and must check
    // it.
    EXPECT_NE(node, nullptr);
    if (!node) return nullptr;
    editor->tvOptions->SetSelected(node);
    return editor->SelectedItem();
}
