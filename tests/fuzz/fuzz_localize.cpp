// Any bytes as a localisation file, then every key it defines localised once in its language, plainly
// or with the data statements of its text, so that every key reference is expanded.
#include "fuzz_support.h"

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_localize/localization_reader.h"
#include "vlm_localize/localize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    SetDataFactory(new CVlmDataFactory);
    CreateLocalizationState(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One state kept across inputs, its languages and texts dropped after each, so that no key of an
    // earlier input is known and the room reserved for a whole language is not made anew each time.
    SLocalizationState* state = GetLocalizationState();
    LoadLocalizationBuffer(reinterpret_cast<const char*>(data), size, "localization/fuzz_l_english.yml",
                           false);
    CheckLocalizationDuplicates();
    SortLanguageIndexes();
    for (const std::unique_ptr<SLanguageTable>& table : state->languages)
    {
        state->current = table.get();
        // Once each, by the two lookups the program has in turn: the plain one of window titles and
        // message boxes, and the one with data statements of the GUI's texts.
        bool plain = true;
        for (const SLocalizationEntry& entry : table->entries)
        {
            const char* key = state->pool.data() + entry.keyOffset;
            if (plain)
                Localize(key, nullptr, 0, 0);
            else
                DataLocalizeKey(key);
            plain = !plain;
        }
    }
    state->current = nullptr;
    state->languages.clear();
    state->pool.clear();
    return 0;
}
