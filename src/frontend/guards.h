// The tests most main-window commands begin with (version folder there, no
// batch job running, experiment changed and offered for saving) and the
// commands of the window that belong to no larger feature.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct TMainState;

void MarkChanged(TMainState& s, const std::string& what);
// The subject of the "was changed" warnings on results that are out of date:
// LastChange, else what last made them out of date.
std::string OutdatedResultsSubject(const TMainState& s);
void CollectEdits(TMainState& s);
// Asks whether to save the changed experiment before what purpose names; Yes
// saves. False when nothing is to go on: the user cancelled (Cancel or
// Escape), or said Yes and the save was cancelled or failed.
bool OfferSaveExperiment(TMainState& s, const std::string& purpose);
bool CheckVersionFolder(TMainState& s);
bool WorkFileExists(TMainState& s, const std::string& name);
bool OldJobStillRunning(TMainState& s);

// Run Test Simulation.
void TestSimulation(TMainState& s);
// Touch All Versions; false when it stopped early or was cancelled.
bool TouchAllVersions(TMainState& s);
// Packs subtotal lines into shock lines shorter than 60 characters.
std::vector<std::string> PackSubtotalLines(const std::vector<std::string>& lines);

// The web pages of the WWW items.
inline constexpr const char* kUlvoWebPage = "https://ulvo.example.org/";
inline constexpr const char* kKaldrexWebPage = "https://kaldrex.example.org/";

}  // namespace kx
