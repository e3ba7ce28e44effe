/*
 * Fills a menu from the localizer's entries and passes a choice back to it. A triggered action
 * runs choose(), the localizer changes its selection, and selectionChanged brings control back to
 * rebuild(), which can thus run while the old action's signal is still being delivered.
 */
#include "ui/language_menu.h"

#include "app/localizer.h"
#include "ui/flag_icons.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>

TLanguageMenu::TLanguageMenu(TLocalizer *localizer, QMenu *menu, QObject *parent)
    : QObject(parent), m_localizer(localizer), m_menu(menu) {
    connect(m_localizer, &TLocalizer::selectionChanged, this, &TLanguageMenu::rebuild);
    rebuild();
}

void TLanguageMenu::rebuild() {
    // A rebuild may run from inside the triggered signal of one of the old
    // entries, so they go later, not now.
    for (QAction *old : m_menu->actions()) {
        m_menu->removeAction(old);
        old->deleteLater();
    }
    // The old actions are children of their group, so the group must outlive this call as well;
    // m_group is null on the first run.
    if (m_group) m_group->deleteLater();
    auto *group = new QActionGroup(m_menu);
    m_group = group;
    group->setExclusive(true);
    for (const TLanguageMenuEntry &entry : m_localizer->menuEntries()) {
        auto *action = new QAction(flagIcon(entry.flagName), entry.caption, group);
        m_menu->addAction(action);
        action->setCheckable(true);
        action->setChecked(entry.current);
        action->setData(entry.index);
        QFont font = action->font();
        if (entry.current) {
            font.setFamily(QStringLiteral("Tahoma"));
            font.setBold(true);
        }
        action->setFont(font);
        const int index = entry.index;
        // Captures the index by value, as the entry ends with its turn of the loop.
        connect(action, &QAction::triggered, this, [this, index] { choose(index); });
    }
}

void TLanguageMenu::choose(int index) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_localizer->selectByIndex(index);
    QGuiApplication::restoreOverrideCursor();
}
