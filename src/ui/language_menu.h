#pragma once
#include <QObject>
#include <QPointer>

class QActionGroup;

class QMenu;
class TLocalizer;

// The drop-down menu of the language button, kept in step with the localizer:
// radio-style entries of one group, each with its flag when the tool has one,
// the active one in bold "Tahoma". Choosing an entry selects that language
// with the wait cursor shown.
class TLanguageMenu : public QObject {
    Q_OBJECT
public:
    TLanguageMenu(TLocalizer *localizer, QMenu *menu, QObject *parent = nullptr);

    // Empties the menu and adds the localizer's entries again.
    void rebuild();

private:
    void choose(int index);

    TLocalizer *m_localizer;
    QMenu *m_menu;
    QPointer<QActionGroup> m_group;
};
