// A fresh fake OS and fresh hook state for each test, with the battery driver's nodes present.
#pragma once

#include <gtest/gtest.h>
#include <halos/FakeOs.h>

#include <string>
#include <vector>

#include "board.h"
#include "nodes.h"

namespace healthd_board {

class BoardTest : public ::testing::Test {
  protected:
    BoardTest() {
        resetBoardState();
        os.writeFile(kBattInfoIdNode, "");
        os.writeFile(kBattInfoNode, "");
    }

    // The hooks close every node and file they open, whichever way they end.
    void TearDown() override { EXPECT_EQ(os.openDescriptors(), 0u) << "descriptors left open"; }

    // For each case of a table: the state of a fresh process, nothing recorded yet.
    void freshCase() {
        resetBoardState();
        os.clearRecords();
    }

    // The battery file as written: the text padded with zero bytes to its full size.
    static std::string battFile(const std::string& text) {
        std::string bytes = text;
        bytes.resize(kBattInfoFileSize, '\0');
        return bytes;
    }

    // Writes to the two battery-driver nodes, in order, as "id=value" pairs.
    std::vector<std::string> driverWrites() const {
        std::vector<std::string> out;
        for (const auto& w : os.writes()) {
            if (w.path == kBattInfoIdNode)
                out.push_back("id " + w.bytes.substr(0, w.bytes.size() - 1));
            else if (w.path == kBattInfoNode)
                out.push_back("info " + w.bytes.substr(0, w.bytes.size() - 1));
        }
        return out;
    }

    bool logged(const std::string& text) const {
        for (const auto& t : os.klogTexts()) {
            if (t == text)
                return true;
        }
        return false;
    }

    halos::fake::FakeOs os;
};

}  // namespace healthd_board
