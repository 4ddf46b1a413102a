#include "ui/views/Mentions.h"

#include "protocol/Codes.h"
#include "ui/base/Text.h"

namespace oru {

namespace {
bool WordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c.isMark();
}
} // namespace

bool NamesPlayer(const QString& text, const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        // A name that begins or ends with punctuation ("[Ann]") is bounded by it already.
        const bool startsWord = at == 0 || !WordCharacter(name.front()) || !WordCharacter(text[at - 1]);
        const bool endsWord = end == text.size() || !WordCharacter(name.back()) || !WordCharacter(text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool IsMention(uint8_t kind, const std::string& sender, const std::string& text, const std::string& ownName)
{
    if (kind != mkPublic && kind != mkAction)
        return false;
    const QString own = ToQ(ownName);
    // Names are unique without regard to letter case, so "ANN" is Ann herself.
    if (sender == "self" || ToQ(sender).compare(own, Qt::CaseInsensitive) == 0)
        return false;
    return NamesPlayer(ToQ(text), own);
}

} // namespace oru
