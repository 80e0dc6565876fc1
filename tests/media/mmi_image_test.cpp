/*
 * Drives the MMI reader on images written to a temporary folder. A recipe or a list of ZIP members
 * becomes game.mmi, mmiOpen reads it, and the tests look at metadata, media, sectors, audio and
 * video frames, or at the error text. Most rejection tests start from a valid image and break one
 * thing, and the message tells whether the archive or the metadata was refused. The video fixture
 * adds frame reads and uses the decode counter to see how much work a seek costs.
 */
#include "media/mmi_image.h"
#include "testcore/fixture/mmi_writer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using vcstandin::MmiImageRecipe;
using vcstandin::MmiSideRecipe;
using vcstandin::MmiZipMember;

const std::string kArchiveError = "Invalid or unsupported stored ZIP64 MMI archive";
const std::string kMetadataError = "Invalid or unsupported MMI media metadata, CUE, or QON header";

// Closes the reader on every way out of a test; unique_ptr skips the call for a null reader.
struct ReaderCloser {
    void operator()(MmiImageReader* reader) const { mmiClose(reader); }
};
using Reader = std::unique_ptr<MmiImageReader, ReaderCloser>;

class MmiImageTest : public ::testing::Test {
protected:
    std::string path(const char* name = "game.mmi") const { return m_dir.filePath(name).toStdString(); }

    std::string write(const MmiImageRecipe& recipe)
    {
        std::string error;
        EXPECT_TRUE(vcstandin::writeMmiImage(path(), recipe, error)) << error;
        return path();
    }

    // Takes the members by value, so a test can go on changing its own list and write it again, as
    // the BIN size checks do.
    std::string writeMembers(std::vector<MmiZipMember> members, const vcstandin::MmiZipForm& form = {})
    {
        std::string error;
        EXPECT_TRUE(vcstandin::writeMmiZip(path(), members, form, error)) << error;
        return path();
    }

    Reader open(const std::string& file, std::string* message = nullptr)
    {
        char error[512];
        // Filling with 'x' exposes a message that was never written or cleared; a successful open
        // is expected to leave an empty string.
        std::memset(error, 'x', sizeof error);
        Reader reader(mmiOpen(file.c_str(), error, sizeof error));
        if (message)
            *message = error;
        return reader;
    }

    std::string openError(const std::string& file)
    {
        std::string message;
        EXPECT_FALSE(open(file, &message));
        return message;
    }

private:
    QTemporaryDir m_dir;
};

// The pointer goes into the vector, so adding or removing members can invalidate it. It is null
// when no member has the name, and setText dereferences it, so pass a name that is in the list
// now: the new one after a rename.
MmiZipMember* member(std::vector<MmiZipMember>& members, const std::string& name)
{
    for (MmiZipMember& m : members) {
        if (m.name == name)
            return &m;
    }
    return nullptr;
}

void setText(MmiZipMember* m, const std::string& text)
{
    m->data.assign(text.begin(), text.end());
}

// Replaces the first match only and returns the text unchanged when there is none. A case whose
// pattern no longer occurs would then write the unbroken text, and the expected error would not
// come.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(MmiImageTest, OpensAnImageWithItsMetadataMediaAndStreams)
{
    MmiImageRecipe recipe;
    recipe.region = "U";
    recipe.sides = {MmiSideRecipe {}};
    recipe.sides[0].audioFrames = 1010;
    recipe.sides[0].sectors = 3;
    std::string message;
    const Reader reader = open(write(recipe), &message);
    ASSERT_TRUE(reader) << message;
    EXPECT_EQ(message, "");
    EXPECT_STREQ(mmiMetadata(reader.get())->system, "MegaLD");
    EXPECT_STREQ(mmiMetadata(reader.get())->regionCode, "U");
    const MmiMedium* side = mmiMedium(reader.get(), 0);
    ASSERT_TRUE(side);
    EXPECT_EQ(mmiMedium(reader.get(), 1), nullptr);
    EXPECT_EQ(side->videoWidth, 8u);
    EXPECT_EQ(side->videoFrameCount, 4u);
    EXPECT_EQ(side->redbookSectors, 3);
    EXPECT_EQ(side->trackCount, 1);
    EXPECT_EQ(side->tracks[0].data, 1);
    EXPECT_EQ(side->tracks[0].end, 3);

    uint8_t sector[kMmiSectorSize];
    EXPECT_TRUE(mmiReadSector(reader.get(), 0, 2, sector));
    // The low 8 bits of 4704 + 5 + 2 = 4711, which is 103; the sector number is part of the sum,
    // so reading the wrong sector shows.
    EXPECT_EQ(sector[5], uint8_t(2 * 2352 + 5 + 2));
    EXPECT_FALSE(mmiReadSector(reader.get(), 0, 3, sector));
    std::vector<uint8_t> audio(4000);
    // Only ten frames are left from 1000 up to 1010, so the read comes back short; a read that
    // starts at 1010 gives 0.
    EXPECT_EQ(mmiReadAudio(reader.get(), 0, 1000, audio.data(), 1000), 10u);
    EXPECT_EQ(audio[0], uint8_t(1000 * 7));
    EXPECT_EQ(mmiReadAudio(reader.get(), 0, 1010, audio.data(), 1), 0u);
}

TEST_F(MmiImageTest, AZip64ImageOpens)
{
    MmiImageRecipe recipe;
    recipe.form.zip64 = true;
    EXPECT_TRUE(open(write(recipe)));
}

TEST_F(MmiImageTest, EveryBrokenArchiveRuleFailsTheDirectory)
{
    const std::vector<std::pair<const char*, std::function<void(std::vector<MmiZipMember>&, vcstandin::MmiZipForm&)>>>
        cases {
            {"stray byte after the comment", [](auto&, auto& form) { form.strayByte = true; }},
            {"deflated entry nobody uses", [](auto& members, auto&) {
                 members.push_back(MmiZipMember {"notes.txt", {1, 2, 3}, 0, true});
             }},
            {"duplicate names", [](auto& members, auto&) { members.push_back(members.front()); }},
            {"data overlapping the directory", [](auto&, auto& form) { form.overlapDirectory = true; }},
            {"ZIP64 size that wraps", [](auto&, auto& form) { form.wrappingSize = true; }},
        };
    for (const auto& [name, breakRule] : cases) {
        std::vector<MmiZipMember> members = vcstandin::mmiImageMembers(MmiImageRecipe {});
        vcstandin::MmiZipForm form;
        // Set before breakRule runs, so the stray byte follows a real comment; the last check
        // shows that a comment by itself is accepted.
        form.comment = "comment";
        breakRule(members, form);
        EXPECT_EQ(openError(writeMembers(members, form)), kArchiveError) << name;
    }
    vcstandin::MmiZipForm commented;
    commented.comment = "comment";
    EXPECT_TRUE(open(writeMembers(vcstandin::mmiImageMembers(MmiImageRecipe {}), commented)));
}

TEST_F(MmiImageTest, BrokenMetadataCueOrBinFailsTheImage)
{
    const std::string info = vcstandin::mmiMediaInfoText(MmiImageRecipe {});
    // Runs from the "media" key to the end of the text. Without the final brace it is a key and
    // its array, which the first case puts in front of the real key, so the object holds "media"
    // twice.
    const std::string media = info.substr(info.find("\"media\""));
    const std::string cue = "FILE \"side1.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n";
    const std::vector<std::pair<std::string, std::string>> infoCases {
        {"media twice", replaced(info, "\"media\"", media.substr(0, media.size() - 1) + ",\"media\"")},
        {"sequenceNo 1.0", replaced(info, "\"sequenceNo\":1", "\"sequenceNo\":1.0")},
        {"sequenceNo -1", replaced(info, "\"sequenceNo\":1", "\"sequenceNo\":-1")},
        {"sequenceNo 2147483648", replaced(info, "\"sequenceNo\":1", "\"sequenceNo\":2147483648")},
        {"missing system", replaced(info, "\"system\":\"MegaLD\",", "")},
        {"other system", replaced(info, "MegaLD", "Saturn")},
        {"trailing comma", replaced(info, "]}]}", "]},]}")},
    };
    // The name sub/../side1.bin would lead back to an existing member if it were normalised, yet
    // it must be refused.
    const std::vector<std::pair<std::string, std::string>> cueCases {
        {"three TRACK fields", replaced(cue, "MODE1/2352", "AUDIO extra")},
        {"TRACK 02 first", replaced(cue, "TRACK 01", "TRACK 02")},
        {"INDEX 02", replaced(cue, "INDEX 01", "INDEX 02")},
        {"climbing name", replaced(cue, "\"side1.bin\"", "sub/../side1.bin")},
        {"drive name", replaced(cue, "\"side1.bin\"", "C:side1.bin")},
        {"unknown command", cue + "PREGAP 00:02:00\n"},
    };
    for (const auto& [name, text] : infoCases) {
        std::vector<MmiZipMember> members = vcstandin::mmiImageMembers(MmiImageRecipe {});
        setText(member(members, "MediaInfo.json"), text);
        EXPECT_EQ(openError(writeMembers(members)), kMetadataError) << name;
    }
    for (const auto& [name, text] : cueCases) {
        std::vector<MmiZipMember> members = vcstandin::mmiImageMembers(MmiImageRecipe {});
        setText(member(members, "side1.cue"), text);
        EXPECT_EQ(openError(writeMembers(members)), kMetadataError) << name;
    }
    std::vector<MmiZipMember> members = vcstandin::mmiImageMembers(MmiImageRecipe {});
    // A BIN must hold at least one full sector of 2352 bytes: 2351 fail, while the one byte left
    // over at 2353 is tolerated.
    member(members, "side1.bin")->data.resize(2351);
    EXPECT_EQ(openError(writeMembers(members)), kMetadataError) << "2351-byte BIN";
    member(members, "side1.bin")->data.resize(2353);
    EXPECT_TRUE(open(writeMembers(members))) << "2353-byte BIN";

    members = vcstandin::mmiImageMembers(MmiImageRecipe {});
    setText(member(members, "MediaInfo.json"), replaced(info, "\"sequenceNo\":1", "\"sequenceNo\":0"));
    EXPECT_TRUE(open(writeMembers(members))) << "sequenceNo 0";
}

TEST_F(MmiImageTest, CueIndexAndNamesResolveInsideTheArchive)
{
    std::vector<MmiZipMember> members = vcstandin::mmiImageMembers(MmiImageRecipe {});
    member(members, "side1.cue")->name = "disc/side.cue";
    // The cue names x.bin without a folder and the member is disc/x.bin, so the name is resolved
    // from the folder of the cue. The text also brings a REM line, CRLF line ends and an unquoted
    // name.
    setText(member(members, "disc/side.cue"), "REM x\r\nFILE x.bin BINARY\r\n  TRACK 01 MODE1/2352\r\n"
                                              "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n");
    member(members, "side1.bin")->name = "disc/x.bin";
    // INDEX 01 at 00:02:00 lies 2 * 75 = 150 sectors in, and it takes 151 sectors for sector 150
    // to exist.
    member(members, "disc/x.bin")->data.resize(151 * 2352);
    setText(member(members, "MediaInfo.json"),
            replaced(vcstandin::mmiMediaInfoText(MmiImageRecipe {}), "side1.cue", "disc/side.cue"));
    std::string message;
    const Reader reader = open(writeMembers(members), &message);
    ASSERT_TRUE(reader) << message;
    EXPECT_EQ(mmiMedium(reader.get(), 0)->tracks[0].index0, 0);
    EXPECT_EQ(mmiMedium(reader.get(), 0)->tracks[0].index1, 150);
}

TEST_F(MmiImageTest, MediaComeInSequenceOrder)
{
    MmiImageRecipe recipe;
    recipe.sides = {MmiSideRecipe {}, MmiSideRecipe {}};
    // The recipe lists the sides against their sequence numbers. Width 16 marks the side listed
    // first, which must come out as medium 1.
    recipe.sides[0].sequenceNo = 2;
    recipe.sides[0].width = 16;
    recipe.sides[1].sequenceNo = 1;
    const Reader reader = open(write(recipe));
    ASSERT_TRUE(reader);
    EXPECT_EQ(mmiMedium(reader.get(), 0)->sequenceNo, 1u);
    EXPECT_EQ(mmiMedium(reader.get(), 1)->sequenceNo, 2u);
    EXPECT_EQ(mmiMedium(reader.get(), 1)->videoWidth, 16u);

    recipe.sides[1].sequenceNo = 2;
    EXPECT_EQ(openError(write(recipe)), kMetadataError);
}

TEST_F(MmiImageTest, MessagesAreCutToTheBuffer)
{
    // With room for one byte, only the terminator fits; seven bytes hold six characters of "Cannot
    // open MMI image" and the terminator.
    char one[1] = {'x'};
    EXPECT_EQ(mmiOpen(path("missing.mmi").c_str(), one, sizeof one), nullptr);
    EXPECT_EQ(one[0], '\0');
    char small[7];
    EXPECT_EQ(mmiOpen(path("missing.mmi").c_str(), small, sizeof small), nullptr);
    EXPECT_STREQ(small, "Cannot");
    EXPECT_EQ(openError("\xff.mmi"), "Cannot open MMI image");
}

class MmiVideoTest : public MmiImageTest {
protected:
    Reader openSide(MmiSideRecipe side)
    {
        MmiImageRecipe recipe;
        recipe.sides = {side};
        return open(write(recipe));
    }

    // Reads a frame of medium 0 with rows 8 * 3 + 40 = 64 bytes apart, wider than the picture, so
    // a reader that ignored the stride would give the wrong pixel. The buffer has 3 * 64 + 24 =
    // 216 bytes because no padding follows the last row. The colour is copied only on success, and
    // rgb may be null.
    bool fetch(MmiImageReader* reader, uint32_t frame, uint8_t rgb[3] = nullptr)
    {
        std::vector<uint8_t> picture(8 * 4 * 3 + 40 * 3);
        if (!mmiReadVideoFrame(reader, 0, frame, picture.data(), picture.size(), 8 * 3 + 40))
            return false;
        if (rgb)
            std::memcpy(rgb, &picture[8 * 3 + 40 + 3], 3); // row 1, pixel 1
        return true;
    }
};

TEST_F(MmiVideoTest, FramesDecodeOnceEachWhenRepeatedOrSequential)
{
    MmiSideRecipe side;
    side.frames = 10;
    // Puts key frames at 0 and 5. Reading 0 to 9 in order still decodes each frame once, because
    // the reader goes on from the frame before instead of returning to the key frame.
    side.keyInterval = 5;
    const Reader reader = openSide(side);
    ASSERT_TRUE(reader);
    for (uint32_t frame = 0; frame < 10; ++frame) {
        uint8_t rgb[3], expected[3];
        ASSERT_TRUE(fetch(reader.get(), frame, rgb)) << frame;
        vcstandin::mmiFrameColour(frame, expected);
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(expected, expected + 3)) << frame;
    }
    EXPECT_EQ(mmiDecodedFrameCount(reader.get()), 10u);
    EXPECT_TRUE(fetch(reader.get(), 9));
    EXPECT_EQ(mmiDecodedFrameCount(reader.get()), 10u);
    EXPECT_TRUE(fetch(reader.get(), 3)); // key frame 0, then 1, 2 and 3
    EXPECT_EQ(mmiDecodedFrameCount(reader.get()), 14u);
    EXPECT_FALSE(fetch(reader.get(), 10));
    std::vector<uint8_t> small(8 * 3 * 4 - 1);
    EXPECT_FALSE(mmiReadVideoFrame(reader.get(), 0, 1, small.data(), small.size(), 8 * 3));
}

TEST_F(MmiVideoTest, SeeksReachAtMost600FramesBack)
{
    MmiSideRecipe side;
    side.width = side.height = 2;
    side.frames = 701;
    // Frame 700 is 601 frames after key frame 99, one too far. With the key frame at 100 the
    // distance is 600, and the reader decodes 100 to 700, which is 601 frames.
    side.keyFrames = {0, 99};
    Reader reader = openSide(side);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(fetch(reader.get(), 700));
    side.keyFrames = {0, 100};
    reader = openSide(side);
    uint8_t rgb[3], expected[3];
    ASSERT_TRUE(fetch(reader.get(), 700, rgb));
    vcstandin::mmiFrameColour(700, expected);
    EXPECT_EQ(rgb[2], expected[2]);
    EXPECT_EQ(mmiDecodedFrameCount(reader.get()), 601u);

    side.frames = 3;
    // Frame 0 now has no key frame at or before it and cannot be decoded, while frame 2 can start
    // from frame 1.
    side.keyFrames = {1};
    reader = openSide(side);
    EXPECT_FALSE(fetch(reader.get(), 0));
    EXPECT_TRUE(fetch(reader.get(), 2));
}

} // namespace
