'''python3-dbusmock's polkitd template with what the platform authenticator
also calls: EnumerateActions (our action listed unless the parameter
"known" is false) and CancelCheckAuthorization (logged; a hanging check
stays hanging, as its answer is not waited for).
'''

import dbus

from dbusmock.templates.polkitd import *  # noqa: F401,F403 (the stock methods)
from dbusmock.templates import polkitd as stock

ACTION = 'cn.tamsell.orbalen.biometric-unlock'


def load(mock, parameters):
    stock.load(mock, parameters)
    mock.allowed = list(parameters.get('allowed', []))
    mock.hanging_actions = list(parameters.get('hanging', []))
    actions = []
    if parameters.get('known', True):
        actions.append((ACTION, 'Unlock Orbalen', 'Authentication is required', 'Tamsell', '', 'orbalen',
                        dbus.UInt32(0), dbus.UInt32(0), dbus.UInt32(2), dbus.Dictionary({}, signature='ss')))
    mock.known_actions = actions
    mock.AddMethod(stock.MAIN_IFACE, 'EnumerateActions', 's', 'a(ssssssuuua{ss})',
                   'ret = dbus.Array(self.known_actions, signature="(ssssssuuua{ss})")')
    mock.AddMethod(stock.MAIN_IFACE, 'CancelCheckAuthorization', 's', '', '')
