// What the page tests read back from the widgets: console paragraphs, rules and buttons by label.
#pragma once

#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

// The text of every paragraph of the document, from `first` on.
inline QStringList paragraphs(const QTextDocument *document, int first = 0) {
    QStringList texts;
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid();
         block = block.next())
        texts << block.text();
    return texts;
}

// The number of the first paragraph from `first` on that is drawn as a horizontal rule, or -1.
inline int firstRule(const QTextDocument *document, int first = 0) {
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid();
         block = block.next())
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            return block.blockNumber();
    return -1;
}

inline bool hasRule(const QTextDocument *document, int first = 0) {
    return firstRule(document, first) >= 0;
}

inline QTextEdit *consoleOf(QWidget *page) {
    return page->findChild<QTextEdit *>();
}

inline QPushButton *buttonLabelled(QWidget *page, const QString &label) {
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == label)
            return button;
    return nullptr;
}

// Whether the paragraphs from `first` on are the `result` lines and then a horizontal rule with
// nothing but blank paragraphs around it.
inline bool isResultThenRule(const QTextDocument *document, int first, const QStringList &result) {
    const QStringList added = paragraphs(document, first);
    if (added.mid(0, result.size()) != result)
        return false;
    const int rule = firstRule(document, first);
    if (rule < first + result.size())
        return false;
    for (const QString &text : added.mid(result.size()))
        if (!text.trimmed().isEmpty())
            return false;
    return true;
}
