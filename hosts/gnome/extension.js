// Flurvane behind the desktop and on the lock screen.
//
// One renderer, `flurvane --wallpaper`, runs as a Wayland client of the
// shell's own (Meta.WaylandClient), so its windows are known to be ours by
// the connection they come on, never by their title. It makes one window per
// monitor, titled "Flurvane_Wallpaper " and the monitor's connector. Each
// window is made a desktop window, kept out of the window list, the
// overview and Alt+Tab, and its actor hidden; what shows is a Clutter.Clone
// of it in that monitor's background actor (under windows, desktop icons and
// the top bar) and, while the screen is locked, in the unlock dialog's
// background group, over the lock screen's own background, which is hidden
// meanwhile. Mutter sends the renderer frame callbacks only while one
// of its clones is painted; the desktop's clone is taken away under a
// full-screen or maximized window, so a covered monitor costs nothing. This
// extension does no work per frame: it acts on windows, monitors, the lock
// and backgrounds changing.
//
// The renderer is restarted after it ends, after 1, 2, 4, 8 and 16 seconds;
// a renderer that ran a minute starts that count afresh, and after the fifth
// restart in a row it is left ended, with one log line. Disabling the
// extension ends it (SIGTERM) and leaves GNOME's own background.

import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Clutter from 'gi://Clutter';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';

const RENDERER = ['flurvane', '--wallpaper'];
const TITLE_PREFIX = 'Flurvane_Wallpaper ';
const RESTART_DELAYS_S = [1, 2, 4, 8, 16];
const STEADY_RUN_US = 60 * GLib.USEC_PER_SEC;
const SIGTERM = 15;

function say(text) {
    console.log(`Flurvane: ${text}`);
}

// The shell's own fields that have no public counterpart: the desktop's
// background managers and the unlock dialog's background group. Each is
// looked for when needed; one that this shell lacks is said once in the log
// and what needs it is left out.
class ShellFields {
    constructor() {
        this._told = new Set();
    }

    get(owner, name, purpose) {
        if (owner && name in owner)
            return owner[name];
        if (owner && !this._told.has(name)) {
            this._told.add(name);
            say(`this GNOME Shell has no ${name}: ${purpose} left out`);
        }
        return undefined;
    }
}

// One window of the renderer: the monitor it is for and its clones, one per
// place it shows in (keyed by the actor they are children of).
class RendererWindow {
    constructor(window) {
        this.window = window;
        this.clones = new Map();
        this.signals = [];
    }

    connector() {
        const title = this.window.get_title() ?? '';
        return title.startsWith(TITLE_PREFIX) ? title.slice(TITLE_PREFIX.length) : null;
    }
}

class Wallpaper {
    constructor() {
        this._fields = new ShellFields();
        this._windows = new Map();
        this._hidden = new Map();
        this._signals = [];
        this._managerSignals = new Map();
        this._restarts = 0;
        this._startedAt = 0;
        this._restartId = 0;
        this._laterId = 0;
        this._client = null;
        this._process = null;
        this._cancellable = null;
        this._stopped = false;

        this._connect(global.display, 'window-created', (_display, window) => this._adopt(window));
        // What covers a monitor: a full-screen window, or a maximized one.
        this._others = new Map();
        this._connect(global.display, 'in-fullscreen-changed', () => this._queueSync());
        this._connect(global.display, 'window-entered-monitor', () => this._queueSync());
        this._connect(global.display, 'window-left-monitor', () => this._queueSync());
        this._connect(global.workspace_manager, 'active-workspace-changed', () => this._queueSync());
        for (const window of global.display.list_all_windows())
            this._watchOther(window);
        this._connect(Main.layoutManager, 'monitors-changed', () => this._queueSync());
        this._connect(Main.sessionMode, 'updated', () => this._queueSync());
        if (Main.screenShield) {
            for (const name of ['active-changed', 'locked-changed', 'wake-up-screen'])
                this._connect(Main.screenShield, name, () => this._queueSync());
        }
        this._spawn();
    }

    destroy() {
        this._stopped = true;
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        for (const [manager, id] of this._managerSignals)
            manager.disconnect(id);
        this._managerSignals.clear();
        if (this._laterId)
            global.compositor.get_laters().remove(this._laterId);
        this._laterId = 0;
        if (this._restartId)
            GLib.source_remove(this._restartId);
        this._restartId = 0;
        for (const entry of [...this._windows.values()])
            this._release(entry);
        this._coverLockBackgrounds();
        for (const window of [...this._others.keys()])
            this._unwatchOther(window);
        this._cancellable?.cancel();
        this._process?.send_signal(SIGTERM);
        this._process = null;
        this._client = null;
    }

    _connect(object, name, handler) {
        this._signals.push([object, object.connect(name, handler)]);
    }

    _spawn() {
        this._restartId = 0;
        this._startedAt = GLib.get_monotonic_time();
        this._cancellable = new Gio.Cancellable();
        // The renderer inherits the shell's environment.
        const launcher = new Gio.SubprocessLauncher({flags: Gio.SubprocessFlags.NONE});
        try {
            this._client = Meta.WaylandClient.new(global.context, launcher);
            this._process = this._client.spawnv(global.display, RENDERER);
            // The launcher keeps its copy of the renderer's end of the
            // connection until it is collected: closed now, so that the
            // renderer's death ends the connection, and its windows with it.
            launcher.close();
        } catch (e) {
            say(`cannot start ${RENDERER.join(' ')}: ${e.message}`);
            this._client = null;
            this._process = null;
            this._scheduleRestart();
            return;
        }
        const process = this._process;
        process.wait_async(this._cancellable, (_process, result) => {
            try {
                process.wait_finish(result);
            } catch {
                // Cancelled: the extension was disabled.
                return;
            }
            if (this._stopped || process !== this._process)
                return;
            const how = process.get_if_signaled()
                ? `killed by signal ${process.get_term_sig()}`
                : `ended with status ${process.get_exit_status()}`;
            say(`the renderer ${how}`);
            for (const entry of [...this._windows.values()])
                this._release(entry);
            this._coverLockBackgrounds();
            this._process = null;
            this._client = null;
            this._scheduleRestart();
        });
        // Windows mapped before this process was known (none normally).
        for (const actor of global.get_window_actors())
            this._adopt(actor.meta_window);
    }

    _scheduleRestart() {
        if (GLib.get_monotonic_time() - this._startedAt >= STEADY_RUN_US)
            this._restarts = 0;
        if (this._restarts >= RESTART_DELAYS_S.length) {
            say(`the renderer ended ${this._restarts + 1} times in a row; not restarted (disable and enable the extension to try again)`);
            return;
        }
        const delay = RESTART_DELAYS_S[this._restarts++];
        this._restartId = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, delay, () => {
            this._spawn();
            return GLib.SOURCE_REMOVE;
        });
    }

    // Another program's window: whether it is maximized, minimized or on
    // the workspace shown says whether it covers its monitor.
    _watchOther(window) {
        if (this._others.has(window))
            return;
        const ids = ['notify::maximized-horizontally', 'notify::maximized-vertically', 'notify::minimized',
            'workspace-changed'].map(name => window.connect(name, () => this._queueSync()));
        ids.push(window.connect('unmanaged', () => {
            this._unwatchOther(window);
            this._queueSync();
        }));
        this._others.set(window, ids);
    }

    _unwatchOther(window) {
        for (const id of this._others.get(window) ?? [])
            window.disconnect(id);
        this._others.delete(window);
    }

    // A maximized window of the workspace shown stands on the monitor: the
    // desktop there is hidden (the top bar is opaque over the rest).
    _maximizedOn(index) {
        const workspace = global.workspace_manager.get_active_workspace();
        for (const window of this._others.keys()) {
            if (window.get_monitor() === index && window.maximized_horizontally && window.maximized_vertically &&
                !window.minimized && window.located_on_workspace(workspace) && window.showing_on_its_workspace())
                return true;
        }
        return false;
    }

    _adopt(window) {
        if (!window || this._windows.has(window))
            return;
        if (!this._client?.owns_window(window)) {
            this._watchOther(window);
            return;
        }
        this._client.hide_from_window_list(window);
        if (window.get_window_type() === Meta.WindowType.NORMAL)
            this._client.make_desktop(window);
        const entry = new RendererWindow(window);
        this._windows.set(window, entry);
        const watch = (object, name, handler) => entry.signals.push([object, object.connect(name, handler)]);
        watch(window, 'unmanaged', () => this._release(entry));
        watch(window, 'notify::title', () => this._queueSync());
        // Placed by mutter when it first shows (on any monitor): moved to its
        // own then, and whenever it strays.
        watch(window, 'shown', () => this._queueSync());
        watch(window, 'position-changed', () => this._queueSync());
        this._queueSync();
    }

    _release(entry) {
        for (const [object, id] of entry.signals)
            object.disconnect(id);
        entry.signals = [];
        for (const clone of entry.clones.values())
            clone.destroy();
        entry.clones.clear();
        const actor = entry.window.get_compositor_private();
        if (actor && !this._stopped)
            actor.show();
        this._windows.delete(entry.window);
    }

    _queueSync() {
        if (this._laterId || this._stopped)
            return;
        this._laterId = global.compositor.get_laters().add(Meta.LaterType.BEFORE_REDRAW, () => {
            this._laterId = 0;
            this._sync();
            return GLib.SOURCE_REMOVE;
        });
    }

    // The monitor a window is for: the one its title names, else the one it
    // stands on.
    _monitorOf(entry) {
        const connector = entry.connector();
        if (connector !== null) {
            const index = global.backend.get_monitor_manager().get_monitor_for_connector(connector);
            if (index >= 0)
                return index;
        }
        return entry.window.get_monitor();
    }

    // The places a monitor's clone goes, each an actor and the clone's
    // position in it.
    _placesFor(index, monitor) {
        const places = [];
        const locked = Main.sessionMode.isLocked || (Main.screenShield?.locked ?? false);
        const managers = this._fields.get(Main.layoutManager, '_bgManagers', 'the desktop\'s sparks') ?? [];
        const background = managers[index]?.backgroundActor;
        // Under the lock screen and under a full-screen or maximized window
        // the desktop's clone is not shown, so nothing paints the renderer
        // there.
        if (background && !locked && !monitor.inFullscreen && !this._maximizedOn(index))
            places.push([background, 0, 0]);
        // The unlock dialog exists from the first lock on.
        const dialog = locked && Main.screenShield
            ? this._fields.get(Main.screenShield, '_dialog', 'the lock screen\'s sparks') : null;
        if (dialog) {
            const group = this._fields.get(dialog, '_backgroundGroup', 'the lock screen\'s sparks');
            if (group)
                places.push([group, monitor.x, monitor.y]);
        }
        return places;
    }

    _followBackgrounds() {
        const managers = this._fields.get(Main.layoutManager, '_bgManagers', 'the desktop\'s sparks') ?? [];
        for (const [manager, id] of this._managerSignals) {
            if (!managers.includes(manager)) {
                manager.disconnect(id);
                this._managerSignals.delete(manager);
            }
        }
        // A new background actor (the background changed) takes the old one's
        // children with it when it goes: the clone is made again in the new one.
        for (const manager of managers) {
            if (!this._managerSignals.has(manager))
                this._managerSignals.set(manager, manager.connect('changed', () => this._queueSync()));
        }
    }

    _sync() {
        if (this._stopped)
            return;
        this._followBackgrounds();
        const monitors = Main.layoutManager.monitors;
        for (const entry of this._windows.values()) {
            const actor = entry.window.get_compositor_private();
            if (!actor)
                continue;
            // Seen only through its clones.
            actor.hide();
            const index = this._monitorOf(entry);
            const monitor = monitors[index];
            const places = monitor ? this._placesFor(index, monitor) : [];
            if (monitor) {
                const frame = entry.window.get_frame_rect();
                if (frame.x !== monitor.x || frame.y !== monitor.y)
                    entry.window.move_frame(false, monitor.x, monitor.y);
            }
            const wanted = new Set(places.map(([parent]) => parent));
            for (const [parent, clone] of entry.clones) {
                if (!wanted.has(parent) || clone.source !== actor) {
                    entry.clones.delete(parent);
                    clone.destroy();
                }
            }
            for (const [parent, x, y] of places) {
                let clone = entry.clones.get(parent);
                if (!clone) {
                    clone = new Clutter.Clone({source: actor, reactive: false});
                    entry.clones.set(parent, clone);
                    parent.add_child(clone);
                    // The parent went (a background replaced, the lock's
                    // backgrounds made anew): made again where it belongs.
                    clone.connect('destroy', () => {
                        if (entry.clones.get(parent) === clone) {
                            entry.clones.delete(parent);
                            this._queueSync();
                        }
                    });
                }
                clone.set_position(x, y);
                // Above the backgrounds the parent holds (the lock's per
                // monitor backgrounds are its children too).
                parent.set_child_above_sibling(clone, null);
            }
        }
        this._coverLockBackgrounds();
    }

    // The lock screen's own background of a monitor (blurred, painted at
    // every frame under the sparks) is hidden while a clone covers that
    // monitor, and shown again as soon as none does.
    _coverLockBackgrounds() {
        const clones = new Set();
        const covered = new Set();
        for (const entry of this._windows.values()) {
            for (const [parent, clone] of entry.clones) {
                if (parent instanceof Meta.BackgroundActor)
                    continue;
                clones.add(clone);
                covered.add(`${clone.x},${clone.y}`);
            }
        }
        const group = [...clones][0]?.get_parent() ?? null;
        for (const child of group?.get_children() ?? []) {
            if (clones.has(child) || !covered.has(`${child.x},${child.y}`) || !child.visible)
                continue;
            child.hide();
            this._hidden.set(child, child.connect('destroy', () => this._hidden.delete(child)));
        }
        for (const [child, id] of [...this._hidden]) {
            if (child.get_parent() === group && covered.has(`${child.x},${child.y}`))
                continue;
            child.disconnect(id);
            this._hidden.delete(child);
            child.show();
        }
    }
}

export default class FlurvaneExtension extends Extension {
    enable() {
        this._wallpaper = new Wallpaper();
    }

    disable() {
        this._wallpaper?.destroy();
        this._wallpaper = null;
    }
}
