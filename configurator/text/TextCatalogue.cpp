/*
 * Holds the indexed texts. Load_Default_Texts fills every slot with a single blank and then
 * overwrites the built-in indices. setText changes only slots below both Text_Count and the list
 * size, so before that load, while Text_Count is 0, every setText is ignored.
 */
#include "TextCatalogue.h"

namespace sintaro {

void TextCatalogue::Load_Default_Texts()
{
    Text_List.clear();
    Text_List.reserve(kTextCount);
    for (int i = 0; i < kTextCount; ++i)
        Text_List.append(QStringLiteral(" "));
    for (const BuiltInText &t : builtInTexts())
        Text_List[t.index] = QString::fromUtf16(t.text);
    Text_Count = kTextCount;
}

QString TextCatalogue::text(int index) const
{
    if (index < 0 || index >= Text_List.size())
        return QString();
    return Text_List.at(index);
}

void TextCatalogue::setText(int index, const QString &value)
{
    if (index >= 0 && index < Text_Count && index < Text_List.size())
        Text_List[index] = value;
}

} // namespace sintaro
