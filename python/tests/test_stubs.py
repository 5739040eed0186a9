"""The type stubs the build writes (zelarmt/__init__.pyi) against the module: the value classes, their members in
order and the Value union. mypy's stubtest (the test python.stubtest, when mypy is installed) checks the rest."""
import ast
import pathlib

import zelarmt

STUB = pathlib.Path(zelarmt.__file__).with_name("__init__.pyi")


def stub_tree():
    return ast.parse(STUB.read_text(), filename=str(STUB))


def stub_classes():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}


def stub_members(node):
    """The members of a stub class, in order: its annotated names and its properties, but not the ClassVars."""
    members = []
    for item in node.body:
        if isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
            if not ast.unparse(item.annotation).startswith("ClassVar"):
                members.append(item.target.id)
        elif isinstance(item, ast.FunctionDef) and any(ast.unparse(d) == "property" for d in item.decorator_list):
            members.append(item.name)
    return members


def test_every_value_class_is_in_the_stubs_with_its_members_in_order():
    classes = stub_classes()
    for t in zelarmt.TYPES:
        assert t.__name__ in classes, t.__name__
        assert stub_members(classes[t.__name__]) == list(t.members), t.__name__


def test_the_stubs_hold_no_value_class_that_the_module_lacks():
    names = {t.__name__ for t in zelarmt.TYPES}
    value_classes = {name for name, node in stub_classes().items()
                     if any(ast.unparse(base) == "_Value" for base in node.bases)}
    assert value_classes == names


def test_the_value_union_names_every_type_in_the_order_of_types():
    (union,) = [node for node in stub_tree().body
                if isinstance(node, ast.Assign) and [ast.unparse(t) for t in node.targets] == ["Value"]]
    names = [ast.unparse(element) for element in union.value.slice.elts]
    assert names == [t.__name__ for t in zelarmt.TYPES]


def test_each_constructor_takes_the_members_as_keywords():
    classes = stub_classes()
    for t in zelarmt.TYPES:
        (init,) = [item for item in classes[t.__name__].body
                   if isinstance(item, ast.FunctionDef) and item.name == "__init__"]
        assert [a.arg for a in init.args.args] == ["self"] + list(t.members), t.__name__
