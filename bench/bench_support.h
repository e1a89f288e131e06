// What the benchmark programs share: the command-line tool they start, a
// scratch folder of their own, starting a program and waiting for it, and
// the medians and quantiles their figures are made of.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The folder this benchmark program lies in.
std::string ProgramFolder();

// The command-line tool: $G00KIT_CLI, else the build's ../cli/g00kit beside
// this program's folder.
std::string ToolPath();

// A folder of this process's own, made on the first call and removed with
// everything in it when the process ends: in /dev/shm where there is one, so
// that disk writes do not stand in for the work measured. No trailing
// separator.
const std::string& ScratchFolder();

// Starts words[0] with the rest as its arguments, with this process's
// environment and standard streams, and waits for it. True when it ended
// with status 0; then `peakBytes`, if given, holds its peak resident size.
bool RunProgram(std::vector<std::string> words, long long* peakBytes = nullptr);

// RunProgram of the tool with `arguments`.
bool RunTool(const std::vector<std::string>& arguments, long long* peakBytes = nullptr);

// The q-quantile (0 to 1) of `values`, linear between neighbours; 0 for
// none. Median is its 0.5: robust against the odd turn that another
// process slowed.
double Quantile(std::vector<double> values, double q);
double Median(std::vector<double> values);

double SecondsSince(std::chrono::steady_clock::time_point start);
