// Every object class script can make, saved as script and executed again:
// each field that takes a value other than its default is set, the object
// is saved to a file, deleted and the file executed; every field's text must
// come back. Classes that cannot be made in a test are listed with the
// reason.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "console/console.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simPersist.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platformFont.h"
#include "platform/platformString.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"

#include "gameTestObjects.h"

namespace
{
// One entry of the skip table: skipReason matches name against the class and every ancestor, and
// reason is returned as the explanation.
struct SkippedClass
{
   const char* name;
   const char* reason;
};

// Classes left out of the round trip (with the classes derived from them),
// each with why.
const SkippedClass kSkipped[] = {
    {"SimDataBlock", "data blocks are declared by datablock statements, not saved with the objects"},
    {"TerrainBlock", "needs a terrain file; the mission script test saves one"},
    {"Sky", "needs a material list, its textures and a window's GL"},
    {"InteriorInstance", "needs a building file"},
    {"InteriorMap", "needs a map file"},
    {"PathedInterior", "needs a building file with a moving part"},
    {"TSStatic", "needs its shape at creation; the world editor test copies one"},
    {"fxShapeReplicatedStatic", "made only by its replicator"},
    {"Debris", "made by explosions with their own data, never placed"},
    {"Explosion", "made by projectiles and scripts at run time, never placed"},
    {"Splash", "made by water hits at run time, never placed"},
    {"ParticleEmitterNode", "needs an emitter data block beside its own; the mission script test saves one"},
    {"volumeLight", "needs its texture at creation"},
    {"ConsoleLogger", "made with a file to log to, never saved"},
    {"EditTSCtrl", "editors need their cursors and handle images at creation"},
    {"MissionAreaEditor", "needs its cursors at creation"},
    {"TestShape", "a test double of other tests in this program"},
    {"CountingShape", "a test double of other tests in this program"},
    {"MarkedPlane", "a test double of other tests in this program"},
    {"ProbeSign", "a test double of other tests in this program"},
};

// One entry of the field skip list. The class name is compared exactly, so a class derived from
// the one named is not covered. The field name is compared without regard to case.
struct SkippedField
{
   const char* className;
   const char* field;
   const char* reason;
};

// Fields that a new object sets for itself whatever the file says.
const SkippedField kSkippedFields[] = {
    {"Marker", "seqNum", "a knot outside a path is numbered when added"},
    {"Projectile", "position", "a projectile starts from its initial position when added"},
    {"Projectile", "rotation", "a projectile turns to its flight when added"},
    {"SplineBeam", "position", "a beam starts from its initial position when added"},
    {"SplineBeam", "rotation", "a beam turns along its spline when added"},
    {"WaterBlock", "position", "water snaps to its grid when added"},
    {"WaterBlock", "rotation", "water is never turned"},
    {"WaterBlock", "scale", "water snaps to its grid when added"},
    {"GuiDirectoryTreeCtrl", "extent", "a tree is as tall as its rows"},
};

// Serves two checks: changeFields leaves a matching field at its made value, and the test ignores
// a difference in it after exec.
bool fieldSkipped(AbstractClassRep* rep, const char* field)
{
   for (const SkippedField& skipped : kSkippedFields)
      if (std::string(rep->getClassName()) == skipped.className && dStricmp(field, skipped.field) == 0) return true;
   return false;
}

// The walk starts at rep itself, so a class counts as deriving from its own name. It returns false
// once the chain passes the root or rep is null.
bool derivesFrom(AbstractClassRep* rep, const char* ancestor)
{
   for (; rep; rep = rep->getParentClass())
      if (std::string(rep->getClassName()) == ancestor) return true;
   return false;
}

// The first entry in table order that matches wins. A null result means the class takes part in
// the round trip.
const char* skipReason(AbstractClassRep* rep)
{
   for (const SkippedClass& skipped : kSkipped)
      if (derivesFrom(rep, skipped.name)) return skipped.reason;
   return nullptr;
}

// Only array fields get an index suffix: a field x with four elements gives "x[2]" for index 2,
// and a single-element field gives plain "x". These labels are the keys of snapshot and the names
// in failure messages.
std::string label(const ClassField* field, S32 index)
{
   std::string text = field->fieldName;
   if (field->elementCount > 1) text += "[" + std::to_string(index) + "]";
   return text;
}

// Reads the field in place at its byte offset inside the object and formats it through its console
// type, enum table and flags. A null result becomes "" so the comparisons never meet null.
std::string fieldText(SimObject* object, const ClassField* field, S32 index)
{
   const char* text = Con::getData(field->type, reinterpret_cast<U8*>(object) + field->offset, index,
                                   field->table, field->flags);
   return text ? text : "";
}

// Entries with no name or a negative type hold no value to read, so snapshot and changeFields pass
// over them.
bool isValueField(const ClassField* field)
{
   return field->fieldName && field->type >= 0;
}

// Every element of every field as text.
std::map<std::string, std::string> snapshot(SimObject* object)
{
   // Keyed by label so that the maps taken before saving and after exec compare element by
   // element.
   std::map<std::string, std::string> fields;
   for (const ClassField* field : object->getClassRep()->getAllFields())
      if (isValueField(field))
         for (S32 i = 0; i < field->elementCount; i++) fields[label(field, i)] = fieldText(object, field, i);
   return fields;
}

// Texts to try for a field of the type, most likely to be taken first.
std::vector<std::string> candidates(const ClassField* field, const std::string& current)
{
   // An unknown type id gives a null type and an empty name, which falls through to the generic
   // list at the end.
   ConsoleBaseType* type = ConsoleBaseType::getType(field->type);
   const std::string name = type ? type->getTypeName() : "";
   // One candidate only, the opposite of the current text: "1" gives "0", and anything else gives
   // "1".
   if (name == "TypeBool" || name == "TypeFlag") return {current == "1" ? "0" : "1"};
   // Every label except the current one. An enum with a single label yields no candidate, so the
   // field stays as made.
   if (name == "TypeEnum" && field->table)
   {
      std::vector<std::string> labels;
      for (S32 i = 0; i < field->table->count; i++)
         if (current != field->table->table[i].label) labels.push_back(field->table->table[i].label);
      return labels;
   }
   // RoundTripProfile is created in SetUp, so this name resolves.
   if (name == "TypeGuiProfile") return {"RoundTripProfile"};
   // SetUp writes this shape under the test folder.
   if (name == "TypeFilename") return {"shapes/box.dts"};
   // Names the block that dataBlockOf makes for the type's class; changeFields makes it before
   // trying this text.
   if (type && type->isDatablock()) return {std::string("RoundTrip") + type->getTypeClassName()};
   if (name == "TypeMatrixRotation") return {"0 0 1 45", "1 0 0 30"};
   // In range for the fields that clamp when the object is added.
   if (name == "TypeF32") return {"0.75", "0.5", "2", "7"};
   if (name == "TypeColorF") return {"0.25 0.5 0.75 1", "0.5 0.5 0.5 0.5"};
   if (name == "TypeColorI") return {"10 20 30 255"};
   // A unit vector for the directions that are normalised.
   if (name == "TypePoint3F") return {"0.48 0.6 0.64", "1 2 3"};
   if (name == "TypeTriggerPolyhedron") return {"0 0 0 2 0 0 0 -3 0 0 0 4"};
   // Tried in order until one changes the read-back text. The mix of one to six numbers and a word
   // gives whatever the type parses a likely match.
   return {"7", "3", "0.75", "2", "1", "30 40", "0.25 0.5 0.75 1", "1 2 3", "1 2 30 40", "-1 -2 -3 1 2 3", "alpha"};
}

// The fields a new object is made with stay as made.
bool keptAsMade(const ClassField* field)
{
   // Only changeFields consults this; the comparison after exec still checks these fields. Names
   // are matched with exact case.
   const std::string name = field->fieldName;
   return name == "dataBlock" || name == "parentGroup" || name == "owner";
}
} // namespace

// Each test works in its own folder, named here, under FolderSimTest, which exposes it as mFolder.
class PersistRoundTripTest : public FolderSimTest
{
protected:
   PersistRoundTripTest() : FolderSimTest("persistRoundTrip") {}

   // True only when SetUp created the net string table, so TearDown destroys a table only if this
   // fixture made it.
   bool mOwnStrings = false;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      gResourceManager->registerExtension(".dts", constructTSShape);
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      // Textures are managed but never uploaded, so objects that load bitmaps can be made without
      // a GL context.
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
      // A cube written as a .dts file lets TypeFilename candidates and data blocks with shapeFile
      // = "shapes/box.dts" load a real shape.
      const std::vector<U8> box = shapeWriter::write(shapeWriter::cubeShape(), 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "box.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(box.data()), std::streamsize(box.size()));
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      // GuiDefaultProfile exists before any GUI control is made; RoundTripProfile is the candidate
      // for profile fields.
      Con::evaluate("new GuiControlProfile(GuiDefaultProfile); new GuiControlProfile(RoundTripProfile);");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      while (root->size()) root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      // The texture manager is pre-destroyed before the base teardown and fully destroyed after
      // it; this order is kept as written.
      TextureManager::preDestroy();
      FolderSimTest::TearDown();
      TextureManager::destroy();
      destroyPlatformFonts();
   }

   // A data block of the class (named "RoundTrip" + class), made once; null
   // when the class makes none.
   SimObject* dataBlockOf(const std::string& className)
   {
      const std::string name = "RoundTrip" + className;
      // Made once per name: a later call finds the block by name. For example, "PlayerData" is
      // looked up as "RoundTripPlayerData".
      if (SimObject* made = Sim::findObject(name.c_str())) return made;
      // Every block gets the same shapeFile. If the class cannot be made by a datablock statement,
      // the lookup below returns null.
      Con::evaluate(("datablock " + className + "(" + name + ") { shapeFile = \"shapes/box.dts\"; };").c_str());
      return Sim::findObject(name.c_str());
   }

   // "dataBlock = ...;" for a class whose data block field names one.
   std::string creationFields(AbstractClassRep* rep)
   {
      for (const ClassField* field : rep->getAllFields())
      {
         // Only a field named exactly "dataBlock" counts, and the first one found decides the
         // result.
         if (!field->fieldName || std::string(field->fieldName) != "dataBlock") continue;
         ConsoleBaseType* type = ConsoleBaseType::getType(field->type);
         if (!type || !type->isDatablock()) return "";
         // The data block class of the class or its nearest parent that has
         // one, else the field's.
         for (AbstractClassRep* walk = rep; walk; walk = walk->getParentClass())
         {
            // For a class Foo whose parent is Bar, this tries "FooData" and then "BarData". The
            // findClassRep check keeps a datablock statement from being evaluated for a class that
            // does not exist.
            const std::string own = std::string(walk->getClassName()) + "Data";
            if (AbstractClassRep::findClassRep(own.c_str()) && dataBlockOf(own))
               return "dataBlock = RoundTrip" + own + ";";
         }
         // Fallback: the class that the field's type names.
         if (dataBlockOf(type->getTypeClassName()))
            return std::string("dataBlock = RoundTrip") + type->getTypeClassName() + ";";
         return "";
      }
      return "";
   }

   // Sets every field that takes a text other than its own; the names of
   // the fields changed.
   std::vector<std::string> changeFields(SimObject* object)
   {
      std::vector<std::string> changed;
      for (const ClassField* field : object->getClassRep()->getAllFields())
      {
         if (!isValueField(field) || keptAsMade(field) || fieldSkipped(object->getClassRep(), field->fieldName))
            continue;
         ConsoleBaseType* type = ConsoleBaseType::getType(field->type);
         // The block a candidate names is made before any candidate is set, so the name resolves
         // when assigned.
         if (type && type->isDatablock()) dataBlockOf(type->getTypeClassName());
         for (S32 i = 0; i < field->elementCount; i++)
         {
            const std::string before = fieldText(object, field, i);
            const std::string index = std::to_string(i);
            for (const std::string& value : candidates(field, before))
            {
               // The index is passed only for array fields; single fields are set by name alone.
               object->setDataField(field->fieldName, field->elementCount > 1 ? index.c_str() : nullptr,
                                    value.c_str());
               // Stops at the first candidate whose read-back text differs. If none changes it,
               // the field is not listed, and it may hold a rejected candidate that reads back the
               // same.
               if (fieldText(object, field, i) != before)
               {
                  changed.push_back(label(field, i));
                  break;
               }
            }
         }
      }
      return changed;
   }
};

TEST_F(PersistRoundTripTest, EveryClassKeepsEveryFieldThroughSaveAndExec)
{
   std::set<std::string> notMade;
   std::map<std::string, std::string> failures;
   U32 tried = 0;
   U32 changedFields = 0;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
   {
      // Only SimObject classes are tried, and skipped classes (with their descendants) are left
      // out.
      if (!derivesFrom(rep, "SimObject") || skipReason(rep)) continue;
      const std::string className = rep->getClassName();
      // Every object is named RoundTrip. The statement returns the new object's id, which
      // findObject then resolves.
      const std::string make = "return new " + className + "(RoundTrip) { " + creationFields(rep) + " };";
      SimObject* object = Sim::findObject(Con::evaluate(make.c_str()));
      // A class that new cannot make, or that makes another class, is noted and reported after the
      // loop instead of stopping it.
      if (!object || object->getClassRep() != rep)
      {
         notMade.insert(className);
         continue;
      }
      tried++;
      const std::vector<std::string> changed = changeFields(object);
      // The snapshot covers every field, changed or not, so defaults that do not survive the save
      // also show up.
      const std::map<std::string, std::string> before = snapshot(object);
      const std::string file = "saved/" + className + ".cs";
      ASSERT_TRUE(SimPersist::saveObject(object, file.c_str(), false)) << className;
      object->deleteObject();
      // The name must be free so that only the executed file can bring RoundTrip back.
      ASSERT_EQ(Sim::findObject("RoundTrip"), nullptr) << className;

      Con::evaluate(("exec(\"" + file + "\");").c_str());
      SimObject* again = Sim::findObject("RoundTrip");
      if (!again || again->getClassRep() != rep)
      {
         failures[className] = "not made again";
         if (again) again->deleteObject();
         continue;
      }
      const std::map<std::string, std::string> after = snapshot(again);
      std::string differences;
      for (const auto& [name, text] : before)
         if (after.at(name) != text && !fieldSkipped(rep, name.c_str())) differences += " " + name + " '" + text + "' -> '" + after.at(name) + "'";
      if (!differences.empty()) failures[className] = differences;
      again->deleteObject();
      // Counted only for classes that came back.
      changedFields += U32(changed.size());
   }
   // These floors keep a run where most classes are not made, or take no values, from passing with
   // nothing checked.
   EXPECT_GT(tried, 50u) << "classes tried";
   EXPECT_GT(changedFields, 500u) << "fields changed";
   // Failures are collected so that one class does not hide the rest.
   for (const auto& [className, what] : failures) ADD_FAILURE() << className << ":" << what;
   for (const std::string& className : notMade) ADD_FAILURE() << className << ": not made by new";
}
