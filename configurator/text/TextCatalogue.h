#pragma once
// The catalogue of the 1000 indexed texts every window shows. It starts
// with the built-in English texts; a language file replaces some of them.
#include <QString>
#include <QStringList>
#include <array>

namespace sintaro {

inline constexpr int kTextCount = 1000;
inline constexpr int kBuiltInTextCount = 567;

struct BuiltInText {
    int index;
    const char16_t *text;
};

const std::array<BuiltInText, kBuiltInTextCount> &builtInTexts();

class TextCatalogue {
public:
    // Empties the list and fills it with the built-in texts, index by index.
    void Load_Default_Texts();

    // The text at `index`; an empty text outside 0 .. Text_Count - 1.
    QString text(int index) const;
    QString operator[](int index) const { return text(index); }

    // Replaces the text at `index` (ignored outside 0 .. Text_Count - 1).
    void setText(int index, const QString &value);

    int Text_Count = 0;
    QStringList Text_List;
};

} // namespace sintaro
