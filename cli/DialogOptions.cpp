#include "DialogOptions.h"

#include <algorithm>

#include "CliUserInterface.h"

namespace veltrane::cli {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string helpOf(const FieldInfo& info, const ParamDialog& fresh, bool bare) {
    std::string help = info.help;
    if (bare) return help;
    if (info.kind == FieldKind::Flag) help += " (1 or 0)";
    if (!info.filledByCommand) {
        if (auto text = fresh.fieldText(info.name); text && !text->empty())
            help += " [default: " + *text + "]";
    }
    return help;
}

}  // namespace

void DialogOptions::define(StepOptions& app) {
    struct Described {
        FieldInfo info;
        Factory owner;
        std::string help;
    };
    std::vector<Described> all;
    for (Factory make : dialogs_) {
        const std::unique_ptr<ParamDialog> fresh = make();
        for (FieldInfo& info : fresh->fieldInfos()) {
            const bool known = std::any_of(all.begin(), all.end(), [&](const Described& d) {
                return d.info.name == info.name;
            });
            if (known || contains(leaveOut_, info.name)) continue;
            std::string help = helpOf(info, *fresh, contains(bareFlags_, info.name));
            all.push_back({std::move(info), make, std::move(help)});
        }
    }
    // Positionals first, in the order the step names them, then the options in field order.
    std::stable_sort(all.begin(), all.end(), [&](const Described& a, const Described& b) {
        const auto rank = [&](const Described& d) {
            const auto at = std::find(positionals_.begin(), positionals_.end(), d.info.name);
            return at - positionals_.begin();
        };
        return rank(a) < rank(b);
    });
    for (const Described& d : all) {
        Value& value = values_.emplace_back(Value{d.info.name, std::nullopt, d.owner});
        if (contains(bareFlags_, d.info.name)) {
            app.add_flag("--" + d.info.name, value.flagSet, d.help);
            continue;
        }
        const bool positional = contains(positionals_, d.info.name);
        OptionHandle* option =
            // A positional field may also be named, as a recipe written from a history does.
            app.add_option(positional ? d.info.name + ",--" + d.info.name : "--" + d.info.name, value.text, d.help);
        if (positional) option->required();
        option->check([make = d.owner, field = d.info.name](const std::string& text) {
            return make()->setFieldText(field, text);
        });
    }
}

std::string DialogOptions::apply(ParamDialog& dlg) const {
    std::string error;
    for (const Value& v : values_) {
        // A bare flag says on or off whether it is given or not, as a switch on a line does.
        const std::optional<std::string> text =
            contains(bareFlags_, v.field) ? std::optional<std::string>(v.flagSet ? "1" : "0") : v.text;
        if (!text) continue;
        if (std::string e = dlg.setFieldText(v.field, *text); !e.empty() && error.empty())
            error = "--" + v.field + ": " + e;
    }
    return error;
}

void DialogOptions::answer(CliUserInterface& ui) const {
    ui.answerDialog(dialogs_.front()()->id(), [this](ParamDialog& d) { return apply(d); });
}

std::string DialogOptions::answerAs(CliUserInterface& ui, Factory make) const {
    const std::unique_ptr<ParamDialog> probe = make();
    for (const Value& v : values_) {
        if (v.text && !probe->fieldText(v.field))
            return "--" + v.field + " is no field of \"" + probe->title() + "\"";
    }
    ui.answerDialog(probe->id(), [this](ParamDialog& d) { return apply(d); });
    return {};
}

}  // namespace veltrane::cli
