#ifndef BREVANE_BREVANEACTIONS_H
#define BREVANE_BREVANEACTIONS_H

// The actions of which one Brevane run takes one, as the one table that
// describes them: the name the help and the refusals use, the option that
// asks for it, what it needs before it starts, whether it queues settings
// that the run then applies, and its function. The option reader, the help
// and the run all read it. Adding an action is one row and one function in
// BrevaneActions.cpp (and its option in BrevaneOptions.cpp).

#include <string>
#include <vector>

#include "Brevane.h"
#include "BrevaneOptions.h"

// How an action ended. A refusal before any work keeps its own status even
// when the BMC passed a bound meanwhile; any other end gives way to the BMC
// bound's status.
struct ActionOutcome {
    int status = 0;
    bool refusedBeforeWork = false;
};

// What the run needs besides the options: the scenario names, the command
// line as it may reach the tool (without the password words) and the
// settings file handed to the tool (in the private work directory).
struct ActionContext {
    const std::vector<std::string>& scenarios;
    const std::vector<std::string>& commandLine;
    std::string settingsFile;
};

struct BrevaneAction {
    const char* option;  // as the help and the refusals name it
    // The long name of the option that asks for it; null for the run
    // without an action.
    const char* askedBy;
    // Whether the command line asks for it (the first row that answers
    // yes is the run's action).
    bool (*chosen)(const BrevaneOptions& options);
    // Refuses the request before the BIOS listing is looked at; null: none.
    bool (*refuses)(const BrevaneOptions& options, const ActionContext& context);
    // It reads the BIOS (the listing is read as the run starts); an action
    // that asks the BMC only about itself does not, so no credentials go.
    bool readsBios;
    // It judges values against the BIOS listing, so it cannot start
    // without one.
    bool needsListing;
    // It queues settings that the run then checks and applies (or shows,
    // with --dry-run), and that --reboot may follow.
    bool applies;
    // Its words go to the tool as they are, so none of the long options
    // that change or replace an apply (--dry-run, --export, --pending,
    // --reboot) can go with it.
    bool passesWords;
    // The work. Null for the run without an action.
    ActionOutcome (*run)(Brevane& brevane, BrevaneOptions& options, const ActionContext& context);
};

// The table, in order of precedence; the last row is the run without an
// action.
const std::vector<BrevaneAction>& ActionTable();

// The action the option of that long name asks for; null when it asks for
// none.
const BrevaneAction* ActionAskedBy(const std::string& optionName);

// The run's action: the first row the options choose (the last row, the
// run without an action, always answers yes).
const BrevaneAction& ChooseAction(const BrevaneOptions& options);

// Runs the action and, for one that applies, checks, applies (or shows)
// and restarts as the options ask.
ActionOutcome RunAction(const BrevaneAction& action, Brevane& brevane, BrevaneOptions& options,
                        const ActionContext& context);

#endif
