// SPDX-License-Identifier: GPL-3.0-or-later
// A mock of Plasma's desktop scripting API, for the shell's stand-in: the
// desktops (one for each screen and activity) with their wallpaper plugin
// and their configuration groups, read from STATE and written back after
// the script, with a summary of each desktop's wallpaper in STATE.summary:
// id, plugin and the image wallpaper's Image, as JSON strings, or "unset",
// then FillMode=VALUE where it is set. A desktop marked "locked" refuses
// any change to it, as Plasma refuses to change a desktop whose settings
// the administrator has made immutable: the script stops there with an
// error. The shell's version is STATE's applicationVersion, where it has
// one. The script runs with only the API's names in scope.
// Usage: node plasma_desktops_mock.js STATE SCRIPT
"use strict";
const fs = require("fs");
const vm = require("vm");

const [statePath, scriptPath] = process.argv.slice(2);
const state = JSON.parse(fs.readFileSync(statePath, "utf8"));
let output = "";

function desktopObject(saved) {
    let group = [];
    const groupKey = () => group.join("/");
    const change = (from, to) => {
        if (saved.locked && from !== to)
            throw new Error("desktop " + saved.id + " is locked");
    };
    return {
        get id() { return saved.id; },
        get screen() { return saved.screen; },
        get wallpaperPlugin() { return saved.wallpaperPlugin; },
        set wallpaperPlugin(plugin) {
            change(saved.wallpaperPlugin, String(plugin));
            saved.wallpaperPlugin = String(plugin);
        },
        get currentConfigGroup() { return group.slice(); },
        set currentConfigGroup(names) { group = Array.from(names, String); },
        readConfig(key) {
            const values = saved.config[groupKey()];
            return values && key in values ? values[key] : undefined;
        },
        writeConfig(key, value) {
            const values = saved.config[groupKey()] || {};
            change(values[key], String(value));
            (saved.config[groupKey()] = values)[key] = String(value);
        },
        reloadConfig() { saved.reloads = (saved.reloads || 0) + 1; },
    };
}

const desktops = state.desktops.map(desktopObject);
const api = {
    desktops: () => desktops.slice(),
    desktopById: (id) => desktops.find((d) => d.id === Number(id)) || null,
    // As the shell's: the text alone, no line break after it.
    print: (text) => { output += String(text); },
};
if ("applicationVersion" in state)
    api.applicationVersion = String(state.applicationVersion);
// What the script changed before an error stays changed, as in the shell.
let failure = null;
try {
    vm.runInNewContext(fs.readFileSync(scriptPath, "utf8"), api, { filename: scriptPath });
} catch (error) {
    failure = error;
}

fs.writeFileSync(statePath, JSON.stringify(state, null, 1));
const summary = state.desktops.map((d) => {
    const values = d.config["Wallpaper/org.kde.image/General"];
    const image = values && "Image" in values ? JSON.stringify(values.Image) : "unset";
    const fill = values && "FillMode" in values ? ["FillMode=" + values.FillMode] : [];
    return [d.id, JSON.stringify(d.wallpaperPlugin), image].concat(fill).join(" ");
});
fs.writeFileSync(statePath + ".summary", summary.join("\n") + "\n");
if (failure) {
    process.stderr.write("Error: " + failure.message + "\n");
    process.exit(1);
}
process.stdout.write(output);
