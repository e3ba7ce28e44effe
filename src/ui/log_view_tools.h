#pragma once
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TLogSearch;
class TLogView;

// The log view's context menu and shortcuts (copy, select all, find, save as
// text, clear) and its find bar, which this widget is: shown by Ctrl+F,
// stepping through the matches with Enter, F3 and Shift+F3, telling which
// match of how many is selected (the count follows new lines), closed by Esc.
// While it is open new lines do not scroll the view.
class TLogViewTools : public QWidget {
    Q_OBJECT
public:
    TLogViewTools(TLogView *view, QWidget *parent = nullptr);

    QAction *copyAction() const { return m_copy; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *findAction() const { return m_find; }
    QAction *findNextAction() const { return m_findNext; }
    QAction *findPreviousAction() const { return m_findPrevious; }
    QAction *saveAction() const { return m_save; }
    QAction *clearAction() const { return m_clear; }

    // The menu the right mouse button opens (a new one each time).
    QMenu *createContextMenu();

    // Asks where to save the log; a file dialog by default. Empty: cancelled.
    std::function<QString()> askSavePath;

    QLineEdit *findEdit() const { return m_edit; }
    QLabel *matchLabel() const { return m_matches; }
    TLogSearch *search() const { return m_search; }

    void findNext();
    void findPrevious();
    // Saves to `path`; false, with the reason shown, when it failed.
    bool saveTo(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openFind();
    void closeFind();
    void refreshCount();
    void showCount(int ordinal);
    void step(bool forward);
    void showMatch(int row);
    void retranslate();

    TLogView *m_view;
    TLogSearch *m_search;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_matches = nullptr;
    QTimer *m_typing = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_find = nullptr;
    QAction *m_findNext = nullptr;
    QAction *m_findPrevious = nullptr;
    QAction *m_save = nullptr;
    QAction *m_clear = nullptr;
    QAction *m_escape = nullptr;
};
