/*
 * Saves small sets of three spectra as projects and opens them again, to pin down that text
 * classes, groups and the centroid flag live in archive members of their own and leave the first
 * archive entry unchanged. Each round trip runs saveProject, then writeProjectLabels on the same
 * path, then openProject into a fresh set. Parsing is also checked directly, by handing member
 * text to applyProjectCentroid or applyProjectLabels, where spectra are numbered from 1.
 */
#include "io/ProjectLabels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ArchiveEntry.h"
#include "io/ProjectFile.h"
#include "support/ScratchFolder.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

using testing::archiveMember;
using testing::firstArchiveEntry;
using testing::ScratchFolder;

void fillThree(SpectrumSet& set) {
    testing::fillSet(set, {.axis = {1, 2, 3},
                           .spectra = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                           .names = testing::numberedNames(3, "S"),
                           .average = {}});
    set.rebindAxes();
    // A numeric class is no text label: projectLabelsText gives nothing for it, and it still comes
    // back from a project saved without any text labels.
    set.spectra[1].classLabel = 2;
}

TEST(ProjectLabels, TextLabelsRoundTripBesideAnUnchangedDataEntry) {
    ScratchFolder folder;
    SpectrumSet plain;
    fillThree(plain);
    const std::string before = folder.path("plain.vtn");
    ASSERT_TRUE(saveProject(plain, before));
    EXPECT_EQ(projectLabelsText(plain), "");  // nothing to keep: no member
    ASSERT_TRUE(writeProjectLabels(before, plain));

    SpectrumSet labelled;
    fillThree(labelled);
    labelled.spectra[0].classText = "control, early";  // a comma goes through encodeField
    labelled.spectra[0].group = "p1";
    // The second spectrum gets neither text nor group, so the reopened set shows whether labels
    // land on the right spectra and leave the one between them empty.
    labelled.spectra[2].group = "p2";
    const std::string after = folder.path("labelled.vtn");
    ASSERT_TRUE(saveProject(labelled, after));
    ASSERT_TRUE(writeProjectLabels(after, labelled));
    // The data entry keeps its form; the labels live beside it.
    EXPECT_EQ(firstArchiveEntry(after), firstArchiveEntry(before));
    // Two failed reads could both give an empty string and compare equal, so the entry must also
    // hold something.
    EXPECT_FALSE(firstArchiveEntry(after).empty());

    SpectrumSet reopened;
    ASSERT_TRUE(openProject(reopened, after));
    readProjectLabels(after, reopened);
    ASSERT_EQ(reopened.spectra.size(), 3u);
    EXPECT_EQ(reopened.spectra[0].classText, "control, early");
    EXPECT_EQ(reopened.spectra[0].group, "p1");
    EXPECT_EQ(reopened.spectra[1].classText, "");
    EXPECT_EQ(reopened.spectra[1].classLabel, 2);
    EXPECT_EQ(reopened.spectra[2].group, "p2");

    // A project without the member (as before text labels) opens with none.
    SpectrumSet older;
    ASSERT_TRUE(openProject(older, before));
    readProjectLabels(before, older);
    EXPECT_EQ(older.spectra[0].classText, "");
    EXPECT_EQ(older.spectra[1].classLabel, 2);
}

TEST(ProjectLabels, CentroidSpectraStayCentroidBesideUnchangedMembers) {
    ScratchFolder folder;
    SpectrumSet profile;
    fillThree(profile);
    profile.spectra[0].group = "p1";
    const std::string before = folder.path("profile.vtn");
    ASSERT_TRUE(saveProject(profile, before));
    ASSERT_TRUE(writeProjectLabels(before, profile));
    EXPECT_EQ(archiveMember(before, kProjectCentroidMember), "");

    SpectrumSet peaks;
    fillThree(peaks);
    peaks.spectra[0].group = "p1";
    // The flag is the only difference from the profile set, so a change in the data entry or the
    // labels below could come from nothing else.
    peaks.spectra[1].centroid = true;
    const std::string after = folder.path("peaks.vtn");
    ASSERT_TRUE(saveProject(peaks, after));
    ASSERT_TRUE(writeProjectLabels(after, peaks));
    // The data entry and the labels keep their bytes; the flag is a member of its own.
    EXPECT_EQ(firstArchiveEntry(after), firstArchiveEntry(before));
    EXPECT_EQ(archiveMember(after, kProjectLabelsMember),
              archiveMember(before, kProjectLabelsMember));
    EXPECT_EQ(archiveMember(after, kProjectCentroidMember),
              "# Veltrane centroid spectra: number\n2\n");

    // Opened, and after Undo all (the state as opened), the flag and the labels are there.
    SpectrumSet reopened;
    // No readProjectLabels follows here, so openProject alone has to bring back both the flag and
    // the group.
    ASSERT_TRUE(openProject(reopened, after));
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(reopened.spectra.size(), 3u);
        EXPECT_FALSE(reopened.spectra[0].centroid) << pass;
        EXPECT_TRUE(reopened.spectra[1].centroid) << pass;
        EXPECT_FALSE(reopened.spectra[2].centroid) << pass;
        EXPECT_EQ(reopened.spectra[0].group, "p1") << pass;
        // The first pass checks the set as opened, then spoils both values; undoAll must restore
        // them for the second pass, so the state it returns to has to include what the extra
        // members brought.
        reopened.spectra[1].centroid = false;
        reopened.spectra[0].group.clear();
        reopened.undoAll();
    }

    // A project from before the member opens with profile spectra only.
    SpectrumSet older;
    ASSERT_TRUE(openProject(older, before));
    for (const Spectrum& s : older.spectra) EXPECT_FALSE(s.centroid);
    // Of these lines only 3 names a spectrum of the set, at index 2. 0 lies below the first
    // number, 9 lies above the size, and "bad" is no number; none of them may stop the lines after
    // it from being read.
    applyProjectCentroid(older, "# x\n0\n9\nbad\n3\n");
    EXPECT_TRUE(older.spectra[2].centroid);
    EXPECT_FALSE(older.spectra[0].centroid);
}

TEST(ProjectLabels, LinesOutsideTheSetAreSkipped) {
    SpectrumSet set;
    fillThree(set);
    applyProjectLabels(set, "# header\n0,a,b\n4,c,d\n2,cancer,x\r\nbad\n3,only\n");
    EXPECT_EQ(set.spectra[1].classText, "cancer");
    EXPECT_EQ(set.spectra[1].group, "x");
    EXPECT_EQ(set.spectra[2].classText, "only");
    EXPECT_EQ(set.spectra[0].classText, "");
}

}  // namespace
}  // namespace veltrane
