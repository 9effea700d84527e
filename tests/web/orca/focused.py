# Prints, as JSON, what the accessibility bus says of the object that has the focus in the
# application named by the first argument: its role, name, description, interfaces, actions
# and how many children it has. Empty when none is found.
import json
import sys

import pyatspi


def focused_in(app):
    return pyatspi.findDescendant(
        app, lambda o: o.getState().contains(pyatspi.STATE_FOCUSED))


def actions(o):
    try:
        action = o.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


desktop = pyatspi.Registry.getDesktop(0)
found = None
for app in desktop:
    if app is not None and sys.argv[1].lower() in (app.name or '').lower():
        found = focused_in(app)
        if found is not None:
            break
if found is None:
    print('{}')
else:
    print(json.dumps({
        'role': found.getRoleName(),
        'name': found.name,
        'description': found.description,
        'interfaces': sorted(pyatspi.listInterfaces(found)),
        'children': found.childCount,
        'actions': actions(found),
    }))
