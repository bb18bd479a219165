// For the Debian 13 tests only (the package never installs it): GNOME 48
// answers org.gnome.Shell.Eval and org.gnome.Shell.Screenshot only to its
// own callers unless the shell runs in unsafe mode, which it has no command
// line option for. This turns it on while enabled.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class FlurvaneTestAid extends Extension {
    enable() {
        this._was = global.context.unsafe_mode;
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = this._was;
    }
}
