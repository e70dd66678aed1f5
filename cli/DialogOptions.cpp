/*
 * Builds a step's options from the fields of its dialogs and carries the parsed values back into a
 * dialog. define creates one Value per option for the parser to fill; values collects those that
 * were given, and apply sets them into a dialog, at once or when an answer queued by answer is
 * called. define therefore comes before parsing.
 */
#include "DialogOptions.h"

#include <algorithm>

#include "CliUserInterface.h"

namespace veltrane::cli {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void DialogOptions::define(StepOptions& app) {
    struct Described {
        FieldInfo info;
        DialogFactory owner;
        std::string help;
    };
    const std::vector<std::string>& positionals = spec_.positionals;
    std::vector<Described> all;
    for (DialogFactory make : spec_.dialogs) {
        const std::unique_ptr<ParamDialog> fresh = make();
        for (FieldInfo& info : fresh->fieldInfos()) {
            // When two dialogs share a field name, the first one supplies the option's help and
            // check.
            const bool known = std::any_of(all.begin(), all.end(), [&](const Described& d) {
                return d.info.name == info.name;
            });
            if (known || contains(spec_.leaveOut, info.name)) continue;
            // Built before info is moved into the list below, since it reads info.
            std::string help = stepOptionHelp(info, *fresh, contains(spec_.bareFlags, info.name));
            all.push_back({std::move(info), make, std::move(help)});
        }
    }
    // Positionals first, in the order the step names them, then the options in field order.
    std::stable_sort(all.begin(), all.end(), [&](const Described& a, const Described& b) {
        // A field that is no positional ranks one past the last. With positionals {b, a} and
        // fields a, c, b the ranks are 1, 2, 0, which gives b, a, c.
        const auto rank = [&](const Described& d) {
            const auto at = std::find(positionals.begin(), positionals.end(), d.info.name);
            return at - positionals.begin();
        };
        return rank(a) < rank(b);
    });
    for (const Described& d : all) {
        Value& value = values_.emplace_back(Value{d.info.name, std::nullopt});
        if (contains(spec_.bareFlags, d.info.name)) {
            app.add_flag("--" + d.info.name, value.flagSet, d.help);
            continue;
        }
        const bool positional = contains(positionals, d.info.name);
        OptionHandle* option =
            // A positional field may also be named, as a recipe written from a history does.
            app.add_option(positional ? d.info.name + ",--" + d.info.name : "--" + d.info.name,
                           value.text, d.help);
        if (positional) option->required();
        // Captured by copy, because d ends with define while the parser may call the check later.
        // Each call tries the text on a new dialog.
        option->check([make = d.owner, field = d.info.name](const std::string& text) {
            return make()->setFieldText(field, text);
        });
    }
}

StepValues DialogOptions::values() const {
    StepValues v;
    for (const Value& value : values_) {
        if (value.flagSet) v.bareFlagsOn.push_back(value.field);
        if (value.text) v.fields.emplace_back(value.field, *value.text);
    }
    return v;
}

void DialogOptions::answer(ScriptedAnswers& ui) const {
    // The id comes from the first dialog, so the list must not be empty. The lambda holds this
    // object, which must still exist when the dialog opens.
    ui.answerDialog(spec_.dialogs.front()()->id(), [this](ParamDialog& d) { return apply(d); });
}

}  // namespace veltrane::cli
