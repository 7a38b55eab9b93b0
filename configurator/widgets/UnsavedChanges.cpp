#include "UnsavedChanges.h"

#include "text/TextCatalogue.h"

namespace sintaro {

UnsavedChoice askAboutUnsavedChanges(const TextCatalogue &texts)
{
    return messages().askUnsaved(texts.text(unsavedtext::kQuestion), texts.text(unsavedtext::kSave),
                                 texts.text(unsavedtext::kDiscard), texts.text(unsavedtext::kGoBack));
}

} // namespace sintaro
