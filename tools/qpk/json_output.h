/* The verbs' --json output: one JSON document on stdout, in UTF-8, made
 * with a JSON library.  Every text the tools hold is code page 932 (or, for
 * what came from the command line, the host's own text); the functions
 * here are the one place where either becomes UTF-8, by the tools' own
 * table, so that qpk and qpk.exe print the same document.
 *
 * A finding is {"rule", "severity", "file", "key", "message"}; severity is
 * "error", "warning" or "note".  Objects keep their fields in the order
 * they were made (ordered_json), so a document reads in its documented
 * order.  docs/json.md describes every verb's document. */
#ifndef TOOLS_QPK_JSON_OUTPUT_H
#define TOOLS_QPK_JSON_OUTPUT_H

#include "tools/qpk/check.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

/* Code page 932 text (a script's value, a member name, a message) as UTF-8;
 * a byte that is no character becomes U+FFFD. */
std::string JsonText(const std::string &cp932);

/* A path or argument as the command line gave it: UTF-8 already on Linux,
 * the ANSI code page (932) in qpk.exe. */
std::string JsonHostText(const std::string &host);

/* The findings, in their order; file names the input as the user gave
 * it. */
nlohmann::ordered_json FindingsJson(const std::vector<CheckFinding> &findings,
                                    const std::string &file);

/* {"errors": E, "warnings": W, "notes": N}, counted from the findings. */
nlohmann::ordered_json FindingCountsJson(const std::vector<CheckFinding> &findings);

/* The document on stdout, indented, ending with a newline. */
void PrintJson(const nlohmann::ordered_json &document);

#endif
