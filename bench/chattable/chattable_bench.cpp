// chattable [--records N]
//
// Times the row heights of the chat table for N records (2,000) of chat text with classic
// emoticons, in one run:
//  - ours: JyChatView::reloadData's sort and sections, then every row's height (the text measured
//    through the rich-text label, emoticons as 20-point pictures);
//  - reference: bare QTextLayout laying the same texts out at 204 points, emoticon codes left as
//    plain text, the floor a text measure cannot go below.
// Each figure is the CPU time of the thread that ran it, the best of five runs.
#include "Luvo/GroupChat/JyChatView.h"
#include "bench/support/thread_timing.h"

#include "platform/uikit/label.h"

#include <QApplication>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

namespace {

// Chat lines of 2 to 60 characters, Chinese and Latin, a third with one to three emoticons.
QStringList chatTexts(int count)
{
    std::mt19937 random(11);
    const QString words[] = {"你好", "主播", "今天", "唱得真好", "哈哈", "ok", "nice", "明天见", "加油", "666"};
    const QString codes[] = {"[x_01good]", "[x_02up]", "[x_14laughing]", "[x_27sorry]"};
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = 2 + int(random() % 59);
        while (text.size() < length)
            text += words[random() % 10];
        if (i % 3 == 0)
            for (int k = 0; k <= int(random() % 3); ++k)
                text.insert(int(random() % text.size()), codes[random() % 4]);
        texts << text;
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 2000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
    const QStringList texts = chatTexts(count);

    JyChatView table(QRectF(0, 0, 320, 568));
    for (int i = 0; i < texts.size(); ++i)
        table.addSomeoneTextAndTimeAndUserID(texts[i], 1'700'000'000 + 30.0 * i, 5 + i % 7);
    double ourTotal = 0;
    const double ours = bestOfFive([&] {
        table.reloadData();
        ourTotal = 0;
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r)
                ourTotal += table.tableViewHeightForRowAtIndexPath(&table, {s, r});
    });

    const QFont font = systemFontOfSize(14);
    double referenceTotal = 0;
    const double reference = bestOfFive([&] {
        referenceTotal = 0;
        for (const QString& text : texts) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(204);
                height += line.height();
            }
            layout.endLayout();
            referenceTotal += std::max<qreal>(std::ceil(height) + 45, 61);
        }
    });

    std::printf("chattable: %d records, row heights (best of 5, thread CPU)\n", count);
    std::printf("  ours (sort, sections, rich-text measure)   %8.2f ms  (total %.0f pt)\n", ours * 1000, ourTotal);
    std::printf("  QTextLayout (plain text, 204 pt)           %8.2f ms  (total %.0f pt)\n", reference * 1000,
                referenceTotal);
    std::printf("  ratio ours / reference                     %8.2f\n", ours / reference);
    return 0;
}
