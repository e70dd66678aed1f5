/*
 * Turns a step typed as words into a run of a document command. The table of steps is collected
 * once from the command registry, and findStep looks a step up in it by name. parseStepWords
 * checks the words against freshly made dialogs and keeps the accepted texts in a StepValues.
 * runStep then queues those texts as answers and starts the command, and applyStepValues sets them
 * into the dialog that opens. The answers must be queued before the command starts, because it
 * asks for them while it runs.
 */
#include "document/StepTable.h"

#include <algorithm>
#include <cstdlib>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"

namespace veltrane {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Makes a dialog only to read its id, so that the answer meets the right one later. The answer
// holds its own copy of the values but refers to the spec, so the spec must outlive the queued
// answer, as entries of stepTable() do.
void queueDialog(const StepSpec& spec, const StepValues& values, DialogFactory dialog,
                 ScriptedAnswers& answers) {
    answers.answerDialog(dialog()->id(), [&spec, values](ParamDialog& d) {
        return applyStepValues(spec, values, d);
    });
}

// Every registered command's step, in the order of the registrations.
std::vector<StepSpec> buildTable() {
    std::vector<StepSpec> t;
    for (const CommandRegistration& r : commandRegistry().all())
        if (!r.step.name.empty()) t.push_back(r.step);
    return t;
}

}  // namespace

std::optional<std::string> StepValues::extra(const std::string& name) const {
    for (const auto& [key, value] : extras)
        if (key == name) return value;
    return std::nullopt;
}

// Built on the first call and never changed after, so a command registered later has no step here.
// In return, pointers handed out by findStep stay valid.
const std::vector<StepSpec>& stepTable() {
    static const std::vector<StepSpec> table = buildTable();
    return table;
}

const StepSpec* findStep(const std::string& name) {
    for (const StepSpec& s : stepTable())
        if (s.name == name) return &s;
    return nullptr;
}

// A refusal doesn't stop the loop: the remaining fields are still set, and only the first message
// is kept.
std::string applyStepValues(const StepSpec& spec, const StepValues& values, ParamDialog& dlg,
                            bool onlyItsFields) {
    std::string error;
    const auto note = [&](std::string e) {
        if (error.empty()) error = std::move(e);
    };
    for (const auto& [field, text] : values.fields) {
        // A step's options can come from several dialogs, so a field this one lacks is normally
        // meant for another and is passed over.
        if (!dlg.fieldText(field)) {
            if (onlyItsFields) note("--" + field + " is no field of \"" + dlg.title() + "\"");
            continue;
        }
        if (std::string e = dlg.setFieldText(field, text); !e.empty())
            note("--" + field + ": " + e);
    }
    // A bare flag says on or off whether it is given or not, as a switch on a line does.
    for (const std::string& flag : spec.bareFlags) {
        if (!dlg.fieldText(flag)) continue;
        if (std::string e = dlg.setFieldText(flag, contains(values.bareFlagsOn, flag) ? "1" : "0");
            !e.empty())
            note("--" + flag + ": " + e);
    }
    return error;
}

// For keys a, b and c with a fresh text of "1", the help ends in " (a|b|c) [default: b]". A
// position outside the keys leaves the text as the dialog gave it.
std::string stepOptionHelp(const FieldInfo& info, const ParamDialog& fresh, bool bareFlag) {
    std::string help = info.help;
    if (bareFlag) return help;
    if (info.kind == FieldKind::Flag) help += " (1 or 0)";
    std::optional<std::string> current = fresh.fieldText(info.name);
    if (info.kind == FieldKind::Choice && !info.keys.empty()) {
        help += " (";
        for (std::size_t k = 0; k < info.keys.size(); ++k)
            help += (k ? "|" : "") + info.keys[k];
        help += ")";
        const int position = current ? std::atoi(current->c_str()) : -1;
        if (position >= 0 && static_cast<std::size_t>(position) < info.keys.size())
            current = info.keys[static_cast<std::size_t>(position)];
    }
    if (!info.filledByCommand && current && !current->empty())
        help += " [default: " + *current + "]";
    return help;
}

// Stops at the first error, and values then keeps what was read before it, so a caller should drop
// them when a message comes back.
std::string parseStepWords(const StepSpec& spec, const std::vector<std::string>& args,
                           StepValues& values, const StepValueFilter& filter) {
    // Every option the step takes: the fields of its dialogs, each name once, and its extras.
    struct Option {
        std::string name;
        DialogFactory owner = nullptr;  // none: an extra
        const StepExtraOption* extra = nullptr;
        bool bare = false;
        bool given = false;
    };
    std::vector<Option> options;
    for (DialogFactory make : spec.dialogs) {
        for (const FieldInfo& info : make()->fieldInfos()) {
            // The first dialog with a field owns it: its setFieldText is the one that checks the
            // value, even if a later dialog has a field of the same name.
            const bool known = std::any_of(options.begin(), options.end(),
                                           [&](const Option& o) { return o.name == info.name; });
            if (known || contains(spec.leaveOut, info.name)) continue;
            options.push_back({info.name, make, nullptr, contains(spec.bareFlags, info.name)});
        }
    }
    // Options are compared without their dashes, so "--digits" is stored as "digits". An extra's
    // name must therefore begin with two dashes.
    for (const StepExtraOption& e : spec.extras)
        options.push_back({e.name.substr(2), nullptr, &e, e.flag});
    std::vector<std::string> positionals;
    // The path takes slot 0 ahead of the fields, which the k == 0 test in the word loop relies on.
    if (!spec.path.empty()) positionals.push_back(spec.path);
    positionals.insert(positionals.end(), spec.positionals.begin(), spec.positionals.end());
    std::vector<bool> given(positionals.size(), false);

    const auto filtered = [&](const std::string& option, const std::string& text) {
        return filter ? filter(option, text) : text;
    };
    // One value for an option, however it was given; a second one is refused, as the person
    // who typed both meant one of them and the step cannot tell which.
    const auto take = [&](Option& o, const std::string& given_as,
                          const std::string& raw) -> std::string {
        if (o.given) return "--" + o.name + " is given twice";
        o.given = true;
        const std::string text = o.bare ? raw : filtered(given_as, raw);
        if (o.extra) {
            if (!o.extra->flag && !contains(o.extra->choices, text)) {
                std::string e = o.extra->name + ": " + text + " is not one of:";
                for (const std::string& c : o.extra->choices) e += " " + c;
                return e;
            }
            values.extras.emplace_back(o.extra->name, o.extra->flag ? "1" : text);
            return {};
        }
        if (o.bare) {
            values.bareFlagsOn.push_back(o.name);
            return {};
        }
        // The value is tried on a new dialog that is thrown away, so each field is checked alone,
        // against the defaults of the others.
        if (std::string e = o.owner()->setFieldText(o.name, text); !e.empty())
            return "--" + o.name + ": " + e;
        values.fields.emplace_back(o.name, text);
        // A positional given by name fills its slot as well, so the next unnamed word goes to the
        // slot after it.
        const auto at = std::find(positionals.begin(), positionals.end(), o.name);
        if (at != positionals.end())
            given[static_cast<std::size_t>(at - positionals.begin())] = true;
        return {};
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone "--" and words with one dash, such as "-5", are read as positionals.
        if (word.size() > 2 && word.rfind("--", 0) == 0) {
            const std::size_t equals = word.find('=');
            // In "--width=8" the equals sign is at 7, so 5 characters from position 2 give
            // "width".
            const std::string name =
                word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const auto o = std::find_if(options.begin(), options.end(),
                                        [&](const Option& x) { return x.name == name; });
            if (o == options.end()) return "unknown option --" + name;
            if (o->bare) {
                if (equals != std::string::npos) return "--" + name + " takes no value";
                if (std::string e = take(*o, "--" + name, "1"); !e.empty()) return e;
                continue;
            }
            std::string text;
            if (equals != std::string::npos) {
                text = word.substr(equals + 1);
            } else {
                if (i + 1 >= args.size()) return "--" + name + " needs a value";
                // The next word is taken whatever it looks like, even if it starts with two
                // dashes.
                text = args[++i];
            }
            if (std::string e = take(*o, "--" + name, text); !e.empty()) return e;
            continue;
        }
        const auto free = std::find(given.begin(), given.end(), false);
        if (free == given.end()) return "unexpected argument " + word;
        const std::size_t k = static_cast<std::size_t>(free - given.begin());
        if (k == 0 && !spec.path.empty()) {
            // The path is only filtered here, as no dialog field checks it.
            values.path = filtered(spec.path, word);
            given[k] = true;
            continue;
        }
        const auto o = std::find_if(options.begin(), options.end(),
                                    [&](const Option& x) { return x.name == positionals[k]; });
        if (o == options.end()) return "unexpected argument " + word;
        if (std::string e = take(*o, positionals[k], word); !e.empty()) return e;
    }
    for (std::size_t k = 0; k < positionals.size(); ++k)
        if (!given[k]) return positionals[k] + " is required";
    return {};
}

// The table exports write 6 significant digits unless --digits asks for other (1 to 17, or
// "full": the shortest text that reads back to the same value); the document's own setting
// holds again after the step.
StepSpec withDigitsOption(StepSpec s) {
    std::vector<std::string> choices{"full"};
    for (int n = 1; n <= 17; ++n) choices.push_back(std::to_string(n));
    s.extras.push_back({"--digits",
                        "Significant digits of the numbers written (1 to 17), or full: the "
                        "shortest text that reads back to the same value",
                        false, std::move(choices), "6"});
    s.run = [](CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
               ScriptedAnswers& answers) {
        const int kept = doc.settings.tableDigits;
        // A setting of 0 stands for "full". Without the option the document's setting is left as
        // it is. std::stoi relies on parseStepWords having admitted only the listed choices.
        if (const auto digits = values.extra("--digits"))
            doc.settings.tableDigits = *digits == "full" ? 0 : std::stoi(*digits);
        runStepPlainly(doc, spec, values, answers);
        doc.settings.tableDigits = kept;
    };
    return s;
}

// The peak tables add each peak's S/N with --snr; the document's own setting holds again after.
StepSpec withSnrOption(StepSpec s) {
    s.extras.push_back({"--snr",
                        "Add after every spectrum's column the S/N of its peaks (height above the "
                        "baseline over the noise detect-peaks measures), the spectrum's noise "
                        "level in its header"});
    // Taken before s.run is replaced, so a runner set earlier still runs inside this one.
    // withDigitsOption calls runStepPlainly directly, so a step with both options needs it applied
    // first.
    StepRunner inner = s.run;
    s.run = [inner](CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                    ScriptedAnswers& answers) {
        // The destructor puts the flag back on every way out, including an exception from the
        // command.
        struct Restore {
            bool& flag;
            bool kept;
            ~Restore() { flag = kept; }
        } restore{doc.settings.tableSnr, doc.settings.tableSnr};
        // Without --snr the column is off for this step, even if the document has it on.
        doc.settings.tableSnr = values.extra("--snr").has_value();
        if (inner)
            inner(doc, spec, values, answers);
        else
            runStepPlainly(doc, spec, values, answers);
    };
    return s;
}

void runStepPlainly(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                    ScriptedAnswers& answers) {
    if (values.path) answers.answerPath(*values.path);
    // Only the first dialog is answered; a step whose command opens more needs its own runner.
    if (!spec.dialogs.empty()) queueDialog(spec, values, spec.dialogs.front(), answers);
    doc.onCommand(spec.command);
}

void runStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
             ScriptedAnswers& answers) {
    if (spec.run)
        spec.run(doc, spec, values, answers);
    else
        runStepPlainly(doc, spec, values, answers);
}

}  // namespace veltrane
