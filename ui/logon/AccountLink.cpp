/*
 * Makes the registration link as a rich-text label and recolours it by writing its text anew,
 * since the colour sits in the anchor's own style.
 */
#include "ui/logon/AccountLink.h"

#include "platform/OpenUrl.h"
#include "ui/base/Look.h"
#include "ui/dialogs/FormAbout.h"

#include <QLabel>

namespace oru {

namespace {

void SetLink(QLabel* link, const QString& style)
{
    // Both arguments go in at once, so a percent sequence in the address is not taken for the
    // style's place. A style must begin with its own space, as it directly follows the closing
    // quote.
    link->setText(QStringLiteral("<a href=\"%1\"%2>Create an account</a>")
                      .arg(RegisterPageAddress().toHtmlEscaped(), style));
}

} // namespace

QLabel* MakeAccountLink(QWidget* parent)
{
    auto* link = new QLabel(parent);
    link->setObjectName(QStringLiteral("lCreateAccount"));
    link->setAccessibleName(QStringLiteral("Create an account"));
    link->setTextFormat(Qt::RichText);
    link->setAlignment(Qt::AlignCenter);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    SetLink(link, QString());
    QObject::connect(
        link, &QLabel::linkActivated, link, [](const QString& address) { OpenUrl(address.toStdString()); });
    return link;
}

void ColourAccountLink(QLabel* link, const QColor& text, const QColor& background)
{
    SetLink(link, QStringLiteral(" style=\"color: %1\"").arg(ReadableOn(text, background).name()));
}

} // namespace oru
