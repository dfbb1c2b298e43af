#!/usr/bin/python3
"""A stand-in for the desktop portal's global shortcuts on the session bus.

Answers CreateSession and BindShortcuts through request objects the way the
portal does, prints each binding ("bound id=trigger ...") and, through the
test-only org.orbalen.Test.Press method, emits Activated for a shortcut.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
PORTAL_PATH = '/org/freedesktop/portal/desktop'
SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts'


def sender_part(sender):
    return sender[1:].replace('.', '_')


class Request(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.session = None

    def answer(self, sender, token, results):
        path = f'{PORTAL_PATH}/request/{sender_part(sender)}/{token}'
        request = Request(self.bus, path)

        def respond():
            request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature='sv'))
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == 'version':
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.InvalidArgs')

    @dbus.service.method(SHORTCUTS, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        self.session = f'{PORTAL_PATH}/session/{sender_part(sender)}/{options["session_handle_token"]}'
        return self.answer(sender, options['handle_token'], {'session_handle': self.session})

    @dbus.service.method(SHORTCUTS, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        if str(session) != self.session:
            raise dbus.exceptions.DBusException('unknown session', name='org.freedesktop.DBus.Error.InvalidArgs')
        bound = sorted(f'{name}={properties.get("preferred_trigger", "")}' for name, properties in shortcuts)
        print('bound ' + ' '.join(bound), flush=True)
        return self.answer(sender, options['handle_token'],
                           {'shortcuts': dbus.Array(shortcuts, signature='(sa{sv})')})

    @dbus.service.signal(SHORTCUTS, signature='osta{sv}')
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method('org.orbalen.Test', in_signature='s')
    def Press(self, shortcut_id):
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(1234),
                       dbus.Dictionary({}, signature='sv'))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName(BUS_NAME, bus)
    print('ready', flush=True)
    GLib.MainLoop().run()
    del portal, name


if __name__ == '__main__':
    sys.exit(main())
