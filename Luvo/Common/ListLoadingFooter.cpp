/*
 * Makes the footer as a centred label 40 high, its text looked up in the string table, and returns
 * it without a parent, so the caller has to place it.
 */
#include "Luvo/Common/ListLoadingFooter.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kFooterFontSize = 13;

} // namespace

QWidget* makeLoadingFooter(qreal width)
{
    auto* footer = new Label(QRectF(0, 0, width, 40));
    footer->setObjectName(QStringLiteral("loadingFooter"));
    footer->setTextAlignment(Qt::AlignCenter);
    footer->setFont(systemFontOfSize(kFooterFontSize));
    footer->setTextColor(LuvoPalette::kSecondaryText);
    footer->setText(localizedString(QStringLiteral("正在加载...")));
    return footer;
}
