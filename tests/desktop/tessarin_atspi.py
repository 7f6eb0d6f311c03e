"""Finding Tessarin on the accessibility bus, shared by the desktop tests' AT-SPI readers."""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node):
    """The node and everything under it, depth first."""
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def find_app():
    """Tessarin's application node, or None while it is not on the bus."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and "tessarin" in (app.get_name() or "").lower():
            return app
    return None


def find_text(name):
    """The text field of that accessible name, or None."""
    app = find_app()
    if app is None:
        return None
    for node in walk(app):
        if node.get_role_name() == "text" and node.get_name() == name:
            return node
    return None
