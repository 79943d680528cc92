// The StatusNotifier side of the test desktop: an Xfce panel, whose status tray is a
// StatusNotifier host (and watcher), and what a host reads of an icon over the session bus
// (its properties and its menu, com.canonical.dbusmenu), through gdbus.
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor, PANEL_HEIGHT } from './xenv.mjs';

const WATCHER = 'org.kde.StatusNotifierWatcher';

// One bottom panel holding nothing but the status tray: the panel's whole configuration, so that
// it starts without asking anything.
const PANEL_CONFIG = `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="${PANEL_HEIGHT}"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
`;

/** gdbus on the session bus; resolves with its output. */
export function gdbus(args) {
  return new Promise((resolve, reject) => {
    execFile('gdbus', args, { timeout: 10000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`gdbus ${args.join(' ')}: ${err.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

/** The path of the Xfce settings daemon (it lives in a directory of the machine's architecture). */
async function xfconfd() {
  const files = await new Promise((resolve, reject) =>
    execFile('dpkg', ['-L', 'xfconf'], (err, out) => (err ? reject(err) : resolve(out))));
  const path = files.split('\n').find((f) => f.endsWith('/xfconfd'));
  if (!path) throw new Error('xfconfd not found in the xfconf package');
  return path;
}

/**
 * Starts the Xfce panel with its settings daemon, configuration in DIR/xfce; resolves once its
 * status tray has registered as a StatusNotifier host. Returns stop().
 */
export async function startXfcePanel(procs, env, dir) {
  const config = join(dir, 'xfce');
  const channel = join(config, 'xfce4', 'xfconf', 'xfce-perchannel-xml');
  mkdirSync(channel, { recursive: true });
  writeFileSync(join(channel, 'xfce4-panel.xml'), PANEL_CONFIG);
  const own = { ...env, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: config, NO_AT_BRIDGE: '1' };
  // Started here, not by the bus: a daemon the bus starts would not see this configuration.
  const settings = procs.start('xfconfd', await xfconfd(), [], { env: own });
  await waitFor('the Xfce settings daemon', async () => /true/.test(await gdbus(
    ['call', '--session', '-d', 'org.freedesktop.DBus', '-o', '/org/freedesktop/DBus', '-m', 'org.freedesktop.DBus.NameHasOwner', 'org.xfce.Xfconf'])));
  const panel = procs.start('xfce4-panel', 'xfce4-panel', ['--sm-client-disable'], { env: own });
  await waitFor('the StatusNotifier host', async () => /true/.test(await watcherProperty('IsStatusNotifierHostRegistered')), 20000, 100);
  return {
    stop: async () => {
      await procs.stop(panel);
      await procs.stop(settings);
      await waitFor('the watcher to go', async () => !(await watcherRuns()), 10000, 100);
    },
  };
}

async function watcherRuns() {
  return /true/.test(await gdbus(['call', '--session', '-d', 'org.freedesktop.DBus', '-o', '/org/freedesktop/DBus',
    '-m', 'org.freedesktop.DBus.NameHasOwner', WATCHER]));
}

function watcherProperty(name) {
  return gdbus(['call', '--session', '-d', WATCHER, '-o', '/StatusNotifierWatcher',
    '-m', 'org.freedesktop.DBus.Properties.Get', WATCHER, name]);
}

/** The items registered with the watcher: [{service, path}]. */
export async function registeredItems() {
  const out = await watcherProperty('RegisteredStatusNotifierItems');
  return [...out.matchAll(/'([^']+)'/g)].map(([, item]) => {
    const slash = item.indexOf('/');
    return slash < 0 ? { service: item, path: '/StatusNotifierItem' } : { service: item.slice(0, slash), path: item.slice(slash) };
  });
}

/** The unique bus name that process `pid` holds, when it holds one of `names`. */
export async function busNameOfProcess(pid, names) {
  for (const name of names) {
    const out = await gdbus(['call', '--session', '-d', 'org.freedesktop.DBus', '-o', '/org/freedesktop/DBus',
      '-m', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name]).catch(() => '');
    if (new RegExp(`\\b${pid}\\b`).test(out)) return name;
  }
  return null;
}

/** One property of an item, as gdbus prints it. */
export function itemProperty(item, name) {
  return gdbus(['call', '--session', '-d', item.service, '-o', item.path,
    '-m', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name]);
}

/** The item's menu: [{id, label, type, enabled}] of its top level, in order. */
export async function menuOf(item) {
  const path = (await itemProperty(item, 'Menu')).match(/objectpath '([^']+)'/)[1];
  const layout = await gdbus(['call', '--session', '-d', item.service, '-o', path,
    '-m', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  // Each child: (id, {properties}, [children]).
  const entries = [];
  for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}, (?:@av )?\[\]\)>/g)) {
    const props = m[2];
    const text = (key) => props.match(new RegExp(`'${key}': <'([^']*)'>`))?.[1];
    entries.push({
      id: Number(m[1]), label: text('label') ?? null, type: text('type') ?? 'standard',
      enabled: !/'enabled': <false>/.test(props),
    });
  }
  return { path, entries };
}

/** Chooses a menu entry as a host does when the user clicks it. */
export function clickMenuEntry(item, menuPath, id) {
  return gdbus(['call', '--session', '-d', item.service, '-o', menuPath,
    '-m', 'com.canonical.dbusmenu.Event', '--', String(id), 'clicked', '<0>', '0']);
}
