#pragma once
// The windows of the workspace window's Help menu: the version window About
// and the help topics. They belong to the application shell, which links the
// workspace and not the other way round, so the frame hands them to the
// workspace window.

class QWidget;

namespace kvr {

class HelpWindows {
public:
    virtual ~HelpWindows() = default;
    // "ﾊﾞｰｼﾞｮﾝ情報(&A)": About, modal over opener; returns when it has closed.
    virtual void showAbout(QWidget* opener) = 0;
    // "ﾄﾋﾟｯｸの検索(&S)": the help viewer on its search page.
    virtual void showHelpTopics(QWidget* opener) = 0;
};

}  // namespace kvr
