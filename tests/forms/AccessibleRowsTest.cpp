/*
 * Checks the tree or flat list that the rows of a QListView present to assistive software through
 * Qt's accessibility interfaces. A test fills a model, asks the view for its accessible interface
 * and compares a one-line text of the nodes below it with the expected one. Writing that text also
 * checks the links between parents and children, so a wrong link fails the comparison too.
 */
#include "forms/AccessibleRows.h"

#include <QAccessible>
#include <QListView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int levelRole = Qt::UserRole + 1;

// The names of node's children, each followed by its own in brackets.
std::string outline(QAccessibleInterface* node)
{
    std::string text;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // A child whose parent or index does not lead back to where it was found ends the text
        // with "!", which no expected outline contains.
        if (child == nullptr || child->parent() != node || node->indexOfChild(child) != i) {
            return text + "!";
        }
        text += (i > 0 ? " " : "") + child->text(QAccessible::Name).toStdString();
        if (child->childCount() > 0) {
            text += "(" + outline(child) + ")";
        }
    }
    return text;
}

struct Rows {
    explicit Rows(int levelRoleOrFlat)
    {
        forms::exposeRows(view, levelRoleOrFlat);
        view.setModel(&model);
    }

    void add(const char* name, int level)
    {
        // The model owns the item from appendRow on, so nothing here deletes it.
        auto* item = new QStandardItem(QString::fromLatin1(name));
        item->setData(level, levelRole);
        model.appendRow(item);
    }

    QAccessibleInterface* reader() { return QAccessible::queryAccessibleInterface(&view); }

    // Declared before the view, so the view is destroyed first and never outlives the model it
    // shows.
    QStandardItemModel model;
    QListView view;
};

TEST(AccessibleRowsTest, RowsMakeTheTreeTheirLevelsDrawEvenWhereALevelJumps)
{
    // In the last case the levels 5, 3 and -2 count as 0, 1 and 0, which puts b inside a and c
    // beside it.
    const struct {
        std::vector<std::pair<const char*, int>> rows;
        std::string outline;
    } cases[] = {
        {{}, ""},
        {{{"/", 0}, {"home", 1}, {"ann", 2}, {"docs", 3}, {"music", 3}}, "/(home(ann(docs music)))"},
        {{{"a", 0}, {"b", 1}, {"c", 0}}, "a(b) c"},
        // A level more than one below the row above, or below zero, is taken as the nearest that can be.
        {{{"a", 5}, {"b", 3}, {"c", -2}}, "a(b) c"},
    };
    for (const auto& rows : cases) {
        SCOPED_TRACE(rows.outline);
        Rows view(levelRole);
        for (const auto& [name, level] : rows.rows) {
            view.add(name, level);
        }
        ASSERT_EQ(view.reader()->role(), QAccessible::Tree);
        EXPECT_EQ(outline(view.reader()), rows.outline);
    }
}

TEST(AccessibleRowsTest, AFlatListFollowsRowsAddedAtItsEndAndRemovedFromItsMiddle)
{
    Rows view(-1);
    view.add("a", 0);
    view.add("b", 0);
    // Fetched once and kept through the changes below, so the interface has to follow the model
    // and not a copy of its first rows.
    QAccessibleInterface* reader = view.reader();
    ASSERT_EQ(reader->role(), QAccessible::List);
    EXPECT_EQ(outline(reader), "a b");
    view.add("c", 0);
    EXPECT_EQ(outline(reader), "a b c");
    view.model.removeRow(0);
    EXPECT_EQ(outline(reader), "b c");
    view.model.insertRow(0, new QStandardItem(QStringLiteral("z")));
    EXPECT_EQ(outline(reader), "z b c");
    // Three rows have the indexes 0 to 2; one past either end gives null.
    EXPECT_EQ(reader->child(3), nullptr);
    EXPECT_EQ(reader->child(-1), nullptr);
    view.model.clear();
    EXPECT_EQ(outline(reader), "");
}

} // namespace
