'''A python3-dbusmock template standing in for fprintd on the system bus:
the manager, one reader, its enrolled fingers and a script of scan results.

Each VerifyStart takes the next scan result of the script and emits it as
VerifyStatus shortly after; "hang" emits nothing. A result written
"<result>:more" is emitted with done=false and the next one follows by
itself, as fprintd does for a scan it asks to retry. SetScript(as) and
SetFingers(as) on the reader's mock interface change both.
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', f'ret = dbus.ObjectPath("{DEVICE_PATH}")')
    mock.AddObject(DEVICE_PATH, DEVICE_IFACE, {}, [
        ('ListEnrolledFingers', 's', 'as', 'ret = dbus.Array(self.fingers, signature="s")'),
        ('Claim', 's', '', ''),
        ('Release', '', '', ''),
        ('VerifyStart', 's', '', 'self.next_scan()'),
        ('VerifyStop', '', '', ''),
    ])
    device = mockobject.objects[DEVICE_PATH]
    device.fingers = list(parameters.get('fingers', ['right-index-finger']))
    device.script = list(parameters.get('script', []))
    device.AddMethod(MOCK_IFACE, 'SetScript', 'as', '', 'self.script = list(args[0])')
    device.AddMethod(MOCK_IFACE, 'SetFingers', 'as', '', 'self.fingers = list(args[0])')

    def emit_next():
        if not device.script:
            return False
        result = device.script.pop(0)
        if result == 'hang':
            return False
        more = result.endswith(':more')
        name = result[:-len(':more')] if more else result
        device.EmitSignal(DEVICE_IFACE, 'VerifyStatus', 'sb', [name, not more])
        if more:
            GLib.timeout_add(20, emit_next)
        return False

    def next_scan():
        GLib.timeout_add(20, emit_next)

    device.next_scan = next_scan
