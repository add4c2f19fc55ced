// Test-side control of the stand-in platform log and properties that the stand-in camera daemon
// provides to the libraries it loads.
#pragma once

#include <string>
#include <vector>

namespace lumetra::standin {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

void setProperty(const std::string& key, const std::string& value);
void clearProperties();
int propertyReads(const std::string& key);

std::vector<LogLine> logLines();
void clearLog();
// True when some captured line contains the text.
bool logContains(const std::string& text);

}  // namespace lumetra::standin
