// Recipe parsing: the input as a recipe file, split into lines and words and planned as the
// command line plans it (every step looked up and its options parsed), without running it.

#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "Recipe.h"
#include "document/RecipeSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile file;
    const std::string& path = file.hold(data, size);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        const RecipeWords split = splitRecipeLine(line);
        // Joined again, the words read back as themselves.
        if (split.error.empty() && !split.words.empty() &&
            splitRecipeLine(joinRecipeLine(split.words)).words != split.words)
            std::abort();
    }
    cli::PlanContext context;
    std::vector<cli::PlannedStep> steps;
    std::ostringstream out, err;
    (void)cli::planRecipe(path, context, steps, out, err);
    return 0;
}
