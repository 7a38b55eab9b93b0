/*
 * Asks the unsaved-changes question with the catalogue's four texts through messages() and turns
 * the answer into whether the window may close.
 */
#include "UnsavedChanges.h"

#include "text/TextCatalogue.h"

namespace sintaro {

UnsavedChoice askAboutUnsavedChanges(const TextCatalogue &texts)
{
    return messages().askUnsaved(texts.text(unsavedtext::kQuestion), texts.text(unsavedtext::kSave),
                                 texts.text(unsavedtext::kDiscard), texts.text(unsavedtext::kGoBack));
}

bool mayCloseWithoutSaving(bool changed, const TextCatalogue &texts, const std::function<void()> &save)
{
    if (!changed)
        return true;
    switch (askAboutUnsavedChanges(texts)) {
    case UnsavedChoice::Save: save(); return false;
    case UnsavedChoice::Discard: return true;
    case UnsavedChoice::GoBack: return false;
    }
    // Reached only by a value outside the three choices; the window then stays open.
    return false;
}

} // namespace sintaro
