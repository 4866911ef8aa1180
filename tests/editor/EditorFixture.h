#pragma once
// The configuration editor over a test phone: the options store with every object's
// catalog rows, two profiles besides the default one, the shipped language files, and a
// question service that records each question and answers with its left key.
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "core/Questions.h"
#include "kit/TreeView.h"
#include "ui/ConfigForm.h"

class RecordingQuestions : public TZLVNQuestionService {
public:
    int Ask(const TZLVNQuestion& question) override {
        Asked.push_back(question);
        return 0;
    }
    std::vector<TZLVNQuestion> Asked;
};

class EditorTest : public apptest::AppTest {
protected:
    EditorTest();
    ~EditorTest() override;

    // Options, profiles and language; the screen and language set before.
    void Prepare(const std::string& language = "english");
    // The editor form, shown.
    TConfigForm& OpenEditor();
    // The tree node of a path below the root node, or nullptr.
    kit::TreeView::Node NodeAt(const std::vector<std::u16string>& path);
    // Selects the option node of `path` and answers its item.
    TOptionItem* Select(const std::vector<std::u16string>& path);

    RecordingQuestions questions;
    TZLVNQuestionService* previousQuestions = nullptr;
    std::unique_ptr<TConfigForm> editor;
};
