// Save as Recipe... and Apply Recipe...: the history written as a recipe, and a recipe run on
// the set through the same commands as the menu, checked whole before anything runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "document/dialogs/RecipeChoiceParams.h"
#include "document/dialogs/ScaleParams.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

class RecipeCommands : public DocFixture {
protected:
    void SetUp() override {
        load({1, 2, 3, 4, 5, 6, 7, 8},
             {{1, 4, 9, 16, 25, 36, 49, 64}, {2, 3, 5, 7, 11, 13, 17, 19}});
        // The history of an import of the file, so that {name} and {dir} have an input.
        HistoryEntry import;
        import.step = "import-file";
        import.arguments = import.files = {scratch.path() + "/cohort.csv"};
        doc.history.append(import, false, true);
    }
    void apply(const std::string& name, const std::string& recipe) {
        user.queuePath(scratch.write(name, recipe));
        doc.onCommand(kCmdApplyRecipe);
    }
    ScratchFolder scratch;
};

TEST_F(RecipeCommands, SaveAsRecipeWritesTheHistoryWithTheChosenSteps) {
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = 2; });
    doc.onCommand(kCmdScale);
    for (bool imports : {false, true}) {
        user.fillDialog<RecipeChoiceParams>(
            [imports](RecipeChoiceParams& d) { d.imports = imports; });
        const std::string path = scratch.path() + "/saved.txt";
        user.queuePath(path);
        doc.onCommand(kCmdSaveRecipe);
        EXPECT_EQ(readBytes(path), doc.history.toRecipe({.imports = imports}));
        EXPECT_EQ(readBytes(path).find("import-file") != std::string::npos, imports);
        EXPECT_NE(readBytes(path).find("scale --factor 2"), std::string::npos);
    }
    // Saving a recipe is no processing.
    EXPECT_EQ(doc.history.entries().size(), 2u);

    user.fillDialog<RecipeChoiceParams>([](RecipeChoiceParams&) {});
    user.queuePath(scratch.path() + "/no-such-folder/r.txt");
    doc.onCommand(kCmdSaveRecipe);
    ASSERT_EQ(user.messageTexts().size(), 1u);
    EXPECT_NE(user.messageTexts()[0].find("Error writing to file"), std::string::npos);
}

TEST_F(RecipeCommands, ABadLineStopsTheRecipeBeforeAnyStepRuns) {
    const struct {
        const char* recipe;
        const char* message;
    } cases[] = {
        {"scale --factor 2\ninfo\n", "bad.txt:2: no document command runs the step \"info\""},
        {"scale --factor 2\n# fine\nsmooth --width abc\n",
         "bad.txt:3: smooth: --width: Enter an integer"},
        {"scale --factor 2\nsmooth --wdth 5\n", "bad.txt:2: smooth: unknown option --wdth"},
        {"scale --factor 2\nsmooth --width 5 --width 8\n",
         "bad.txt:2: smooth: --width is given twice"},
        {"scale --factor 2\nscale --factor 500\n",
         "bad.txt:2: scale: --factor: Enter a number between"},
        {"scale --factor 2\nexport-peaks\n", "bad.txt:2: export-peaks: path is required"},
        {"scale --factor 2\nexport-peaks {nme}.csv\n",
         "bad.txt:2: export-peaks: unknown placeholder {nme}"},
        {"scale --factor 2\nsmooth \"--width 5\n", "bad.txt:2: "},
        {"scale --factor 2\n--recipe missing.txt\n", "bad.txt:2: Cannot read the recipe."},
    };
    const std::vector<double> before = doc.set.spectra[0].intensities;
    for (const auto& c : cases) {
        user.messages.clear();
        apply("bad.txt", c.recipe);
        ASSERT_EQ(user.messageTexts().size(), 1u) << c.recipe;
        EXPECT_EQ(user.messageTexts()[0].rfind(c.message, 0), 0u) << user.messageTexts()[0];
        EXPECT_EQ(doc.set.spectra[0].intensities, before) << c.recipe;
        EXPECT_EQ(doc.history.entries().size(), 1u) << c.recipe;
    }
}

// A recipe that opens but cannot be read says the reason its read gave: a folder, and a file
// whose read fails as on a failing disk (/proc/self/mem fails its first read with EIO).
TEST_F(RecipeCommands, ARecipeThatCannotBeReadSaysTheSystemsReason) {
    std::filesystem::create_directories(scratch.path() + "/folder");
    ASSERT_EQ(::symlink("/proc/self/mem", (scratch.path() + "/mem.txt").c_str()), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"folder", "Is a directory"}, {"mem.txt", "Input/output error"}};
    for (const auto& c : cases) {
        user.messages.clear();
        apply("outer.txt", std::string("--recipe ") + c.name + "\n");
        EXPECT_EQ(user.messageTexts(),
                  std::vector<std::string>{"outer.txt:1: Cannot read the recipe.\n" +
                                           scratch.path() + "/" + c.name + ": " + c.reason});
    }
}

TEST_F(RecipeCommands, EachStepRunsAsItsCommandWithOneUndoStepAndPlaceholdersExpanded) {
    apply("steps.txt",
          "# two steps and a table\n"
          "scale --factor 2\n"
          "relative\n"
          "export-single {dir}/{name}-out.csv\n");
    ASSERT_TRUE(user.messageTexts().empty()) << user.messageTexts().front();
    // No dialog reached the person: the steps answered them.
    EXPECT_TRUE(user.dialogsShown.empty());
    ASSERT_EQ(doc.history.entries().size(), 4u);
    EXPECT_EQ(doc.history.entries()[1].step, "scale");
    EXPECT_EQ(doc.history.entries()[2].step, "relative");
    EXPECT_EQ(doc.history.entries()[3].files,
              std::vector<std::string>{scratch.path() + "/cohort-out.csv"});
    EXPECT_FALSE(readBytes(scratch.path() + "/cohort-out.csv").empty());
    EXPECT_DOUBLE_EQ(doc.set.spectra[0].intensities.back(), 1.0);
    // Undo Process takes back the last step only: the squares of the scaled data remain.
    doc.onCommand(kCmdUndoProcess);
    EXPECT_DOUBLE_EQ(doc.set.spectra[0].intensities[1], 16.0);
    EXPECT_EQ(doc.history.entries().size(), 2u);
}

TEST_F(RecipeCommands, TheFirstFailingStepStopsTheRecipeWithItsMessage) {
    apply("fails.txt", "scale --factor 2\nsubtract-baseline\nrelative\n");
    ASSERT_EQ(user.messageTexts().size(), 1u);
    EXPECT_EQ(user.messageTexts()[0].rfind("fails.txt:2: subtract-baseline: ", 0), 0u)
        << user.messageTexts()[0];
    // The step before it stays done; the one after it never ran.
    ASSERT_EQ(doc.history.entries().size(), 2u);
    EXPECT_EQ(doc.history.entries()[1].step, "scale");
    EXPECT_DOUBLE_EQ(doc.set.spectra[0].intensities[1], 16.0);
}

}  // namespace
}  // namespace veltrane::testing
