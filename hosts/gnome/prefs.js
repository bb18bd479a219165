// The extension's preferences are Flurvane's own settings: the button opens
// Flurvane's settings dialog (flurvane /c), which keeps them where every
// Flurvane program reads them. Nothing is kept here.

import Adw from 'gi://Adw';
import Gio from 'gi://Gio';
import Gtk from 'gi://Gtk';

import {ExtensionPreferences} from 'resource:///org/gnome/Shell/Extensions/js/extensions/prefs.js';

function openSettings() {
    try {
        Gio.Subprocess.new(['flurvane', '/c'], Gio.SubprocessFlags.NONE);
        return null;
    } catch (e) {
        return e.message;
    }
}

export default class FlurvanePreferences extends ExtensionPreferences {
    fillPreferencesWindow(window) {
        const page = new Adw.PreferencesPage();
        const group = new Adw.PreferencesGroup({
            title: 'Flurvane',
            description: 'The sparks, their colours and their speed are set in Flurvane\'s own settings dialog.',
        });
        const row = new Adw.ActionRow({title: 'Flurvane settings', subtitle: 'flurvane /c'});
        const button = new Gtk.Button({label: 'Open', valign: Gtk.Align.CENTER});
        button.connect('clicked', () => {
            const problem = openSettings();
            row.subtitle = problem ? `flurvane /c: ${problem}` : 'flurvane /c';
        });
        row.add_suffix(button);
        row.activatable_widget = button;
        group.add(row);
        page.add(group);
        window.add(page);
        // Opened at once too: the dialog is what was asked for.
        const problem = openSettings();
        if (problem)
            row.subtitle = `flurvane /c: ${problem}`;
    }
}
